// Container and stream codes of DetectMediaFileFormat.
#pragma once

#include <cstdint>

namespace kinolet::format {

// Codes up to kRawVideo have one bit each, but those from kSdp on join the top bit to a low bit
// already used above: kSdp & kMp4 gives 1 and kOgg & kAsf gives 2. Compare codes for equality
// rather than by mask. Zero stands for no match, which lets DetectMediaFileFormat go on to the
// extension.
inline constexpr uint32_t kUnknown = 0;
inline constexpr uint32_t kMp4 = 1;
inline constexpr uint32_t kAsf = 2;
inline constexpr uint32_t kAvi = 4;
inline constexpr uint32_t kQuickTime = 8;
inline constexpr uint32_t kReal = 16;
inline constexpr uint32_t kMpegPs = 32;
inline constexpr uint32_t kMpegTs = 64;
inline constexpr uint32_t kDv = 128;
inline constexpr uint32_t kAac = 256;
inline constexpr uint32_t kAmr = 512;
inline constexpr uint32_t kAmrWb = 1024;
inline constexpr uint32_t kMpegAudio = 2048;
inline constexpr uint32_t kQcelp = 4096;
inline constexpr uint32_t kWav = 8192;
inline constexpr uint32_t kWma = 0x4000;
inline constexpr uint32_t kMidi = 0x8000;
inline constexpr uint32_t kH264 = 0x10000;
inline constexpr uint32_t kH263 = 0x20000;
inline constexpr uint32_t kMpeg4Video = 0x80000;
inline constexpr uint32_t kRawVideo = 0x800000;
inline constexpr uint32_t kStreaming = 0x80000000u;
inline constexpr uint32_t kSdp = 0x80000001u;
inline constexpr uint32_t kOgg = 0x80000002u;
inline constexpr uint32_t kFlac = 0x80000004u;
inline constexpr uint32_t kFlv = 0x80000008u;

}  // namespace kinolet::format
