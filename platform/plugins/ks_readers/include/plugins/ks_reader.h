// The media maker's container reader plug-ins ("ksMP4FR.dll", "ksAsfFR.dll", "ksAviFR.dll",
// "ksRealFR.dll", "ksMpegFR.dll"): what their callers pass and get. Each reads one container
// family through the caller's file operations and hands out one track's samples in turn.
#pragma once

#include <cstdint>

#include "ce/sim/catalogue.h"

namespace ksreader {

// The caller's file operations (the player's buffered file). Open mode 1 reads. Seek origins: 1 begin,
// 2 current, 3 end; read returns the bytes delivered.
struct FileOperations {
  void* (*open)(const char16_t* path, int32_t mode);
  int64_t (*seek)(void* handle, int64_t offset, int32_t origin);
  int32_t (*read)(void* handle, void* buffer, int32_t length, int32_t* count);
  int32_t (*write)(void* handle, const void* buffer, int32_t length, int32_t* count);
  int32_t (*size)(void* handle, uint32_t* high);
  int32_t (*close)(void* handle);
};

inline constexpr uint32_t kTrackVideo = 1;
inline constexpr uint32_t kTrackAudio = 2;

// Codec ids of video tracks.
enum CodecId : uint32_t {
  kCodecUnknown = 0,
  kCodecH264 = 1,
  kCodecH263 = 2,
  kCodecMpeg4 = 16,
  kCodecMpeg1 = 32,
  kCodecMpeg2 = 64,
  kCodecMjpeg = 256,
  kCodecWmv = 512,
  kCodecDivX3 = 1024,
  kCodecRealVideo = 2048,
};

struct TrackInfo {
  uint32_t type;        // kTrackVideo, kTrackAudio, 0 other
  uint32_t codecId;     // CodecId for video
  uint32_t frameCount;  // samples in the track (an estimate where the container has no index)
  uint32_t reserved;
  uint32_t largestSample;  // bytes; no sample handed out is larger
  uint32_t reserved2[3];
};

// A sample request: the caller's buffer (at least largestSample bytes) and the number of
// samples read so far; the plug-in writes the size, bit 31 set for a key frame.
struct FrameRequest {
  uint8_t* buffer;
  uint32_t size;
  uint32_t reserved[2];
  uint32_t index;
};
inline constexpr uint32_t kKeyFrameFlag = 0x80000000u;

struct PictureSize {
  int32_t width;
  int32_t height;
};

// Codec header: asked with data null to learn the length, then into a buffer of that length.
struct CodecHeader {
  uint8_t* data;
  int32_t length;
};

// Parameter ids.
inline constexpr int32_t kFileTrackCount = 0x43000001;    // int32_t
inline constexpr int32_t kTrackFourCC = 0x43000005;       // uint32_t
inline constexpr int32_t kTrackPictureSize = 0x40000004;  // PictureSize
inline constexpr int32_t kTrackCodecHeader = 0x40000007;  // CodecHeader
inline constexpr int32_t kTrackAvcBytes = 0x43000007;     // uint8_t[3]: profile, level, NAL length size - 1

// FourCC as the plug-ins report it: the four characters little-endian ("AVC1" = 0x31435641);
// the Real reader reports them big-endian as the Real file stores them ("RV10" = 0x52563130).
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t FourCCBigEndian(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[3])) | static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24;
}

// Entries; 0 = success.
using FileOpenProc = int32_t (*)(void** file, const char16_t* path, const FileOperations* operations);
using FileCloseProc = int32_t (*)(void* file);
using FileParameterProc = int32_t (*)(void* file, int32_t id, void* value);
using TrackOpenProc = int32_t (*)(void** track, void* file, int32_t index);
using TrackCloseProc = int32_t (*)(void* file, void* track);
using TrackParameterProc = int32_t (*)(void* track, int32_t id, void* value);
using TrackInfoProc = int32_t (*)(void* file, void* track, TrackInfo* info);
using NextFrameProc = int32_t (*)(void* file, void* track, FrameRequest* request);
using SampleByTimeProc = int32_t (*)(void* file, void* track, FrameRequest* request, int64_t time);

enum class Container { kMp4, kAsf, kAvi, kReal, kMpeg };

// Catalogue entry of one reader plug-in with its entries (the MP4, ASF and AVI readers also
// have the sample-by-time entry).
ce::sim::ModuleSpec KsReaderModule(Container container);

}  // namespace ksreader
