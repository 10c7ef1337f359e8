// The container reader stand-ins on libavformat. The file is read only through the caller's
// file operations (a custom I/O context); each reader accepts only its own container family.
#include "plugins/ks_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ksreader {
namespace {

// libavformat fills this buffer through ReadPacket, so one call of the caller's read operation
// asks for about 32 KiB at a time.
constexpr int kIoBufferBytes = 32768;
// 2 << 20 is 2097152 bytes, the limit on how much data libavformat reads while it works out the
// streams.
constexpr int64_t kProbeBytes = 2 << 20;
// Reported when neither the container's own sample count nor duration times frame rate gives a
// usable number.
constexpr uint32_t kUnknownFrameCount = 100000;
// Ceiling of 16 MiB for largestSample. NextFrame refuses larger packets, so this also bounds the
// buffer a caller has to provide.
constexpr uint32_t kMaxSampleBytes = 16u << 20;

struct ReaderFile;

// State of one opened track, filled once by DescribeTrack and read-only afterwards except for
// ended. The file pointer is borrowed and serves only to check that a track is used with the file
// it came from.
struct ReaderTrack {
  ReaderFile* file = nullptr;
  int stream = -1;
  TrackInfo info{};
  uint32_t fourCC = 0;
  PictureSize size{};
  std::vector<uint8_t> header;
  uint8_t avcBytes[3] = {0, 0, 0};
  // Sticky: once it is set, NextFrame reports the end without touching the file again.
  bool ended = false;
};

// Owns the caller's open handle and the libavformat objects built on it. There is one demuxer and
// one packet per file, so its tracks share a single read position.
struct ReaderFile {
  Container container = Container::kMp4;
  FileOperations ops{};
  void* io = nullptr;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVPacket* packet = nullptr;

  // Also runs for a half-built file when FileOpen returns early, which works because the libav
  // free functions accept null pointers. The order matters: the demuxer goes before the I/O
  // context it reads through, and the caller's handle is closed last.
  ~ReaderFile() {
    av_packet_free(&packet);
    avformat_close_input(&format);
    if (avio != nullptr) {
      // Freed through avio->buffer and not through the pointer first allocated, because
      // libavformat may have replaced the buffer meanwhile. avio_context_free does not free it.
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
    if (io != nullptr) ops.close(io);
  }
};

// I/O callback of the demuxer. libavformat wants AVERROR_EOF and not 0 when nothing more comes, so
// an empty or failed read is reported as the end of the file.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<ReaderFile*>(opaque);
  int32_t count = 0;
  const int32_t got = file->ops.read(file->io, buffer, size, &count);
  if (got <= 0 || count <= 0) return AVERROR_EOF;
  return count;
}

// Seek callback of the demuxer, which also answers the size query libavformat sends through the
// same function as AVSEEK_SIZE.
int64_t SeekStream(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<ReaderFile*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0) {
    uint32_t high = 0;
    const int32_t low = file->ops.size(file->io, &high);
    if (low < 0 && high == 0) return -1;
    // The low half passes through uint32_t so that its top bit is not sign-extended over the high
    // half: high 1 with low -1 gives 0x1FFFFFFFF.
    return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | static_cast<uint32_t>(low));
  }
  int32_t origin;
  // AVSEEK_FORCE is only a hint and is masked off before the compare. The caller's origins start
  // at 1, so the C constants can't be passed on as they are.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      origin = 1;
      break;
    case SEEK_CUR:
      origin = 2;
      break;
    case SEEK_END:
      origin = 3;
      break;
    default:
      return -1;
  }
  return file->ops.seek(file->io, offset, origin);
}

// Short names for av_find_input_format. Naming the demuxer turns off format guessing, which is
// what ties a reader to its container family; "mov" also covers MP4.
const char* DemuxerName(Container container) {
  switch (container) {
    case Container::kMp4:
      return "mov";
    case Container::kAsf:
      return "asf";
    case Container::kAvi:
      return "avi";
    case Container::kReal:
      return "rm";
    case Container::kMpeg:
      return "mpeg";
  }
  return "";
}

// Several libavcodec ids fold into one id here, such as the three WMV versions. An unlisted codec
// still makes a video track, with kCodecUnknown.
uint32_t CodecIdOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
      return kCodecH264;
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
      return kCodecH263;
    case AV_CODEC_ID_MPEG4:
      return kCodecMpeg4;
    case AV_CODEC_ID_MPEG1VIDEO:
      return kCodecMpeg1;
    case AV_CODEC_ID_MPEG2VIDEO:
      return kCodecMpeg2;
    case AV_CODEC_ID_MJPEG:
      return kCodecMjpeg;
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
      return kCodecWmv;
    case AV_CODEC_ID_MSMPEG4V3:
      return kCodecDivX3;
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_RV30:
    case AV_CODEC_ID_RV40:
      return kCodecRealVideo;
    default:
      return kCodecUnknown;
  }
}

// Unlike CodecIdOf this keeps the WMV and RealVideo versions apart. For H.264, avc tells whether
// the header came from an "avcC" record. The default has four zero bytes because DescribeTrack
// copies exactly four.
const char* FourCCText(AVCodecID id, bool avc) {
  switch (id) {
    case AV_CODEC_ID_H264:
      return avc ? "AVC1" : "H264";
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
      return "H263";
    case AV_CODEC_ID_MPEG4:
      return "MP4V";
    case AV_CODEC_ID_MPEG1VIDEO:
      return "MPG1";
    case AV_CODEC_ID_MPEG2VIDEO:
      return "MPG2";
    case AV_CODEC_ID_MJPEG:
      return "MJPG";
    case AV_CODEC_ID_WMV1:
      return "WMV1";
    case AV_CODEC_ID_WMV2:
      return "WMV2";
    case AV_CODEC_ID_WMV3:
      return "WMV3";
    case AV_CODEC_ID_MSMPEG4V3:
      return "DIV3";
    case AV_CODEC_ID_RV10:
      return "RV10";
    case AV_CODEC_ID_RV20:
      return "RV20";
    case AV_CODEC_ID_RV30:
      return "RV30";
    case AV_CODEC_ID_RV40:
      return "RV40";
    default:
      return "\0\0\0\0";
  }
}

// An "avcC" record as parameter-set pairs, each a 16-bit big-endian length and its bytes.
bool AvcHeader(const uint8_t* data, size_t n, std::vector<uint8_t>& out, uint8_t avc[3]) {
  // Seven bytes is the shortest record: five fixed bytes and two set counts. The version byte must
  // be 1, so a header that begins with a start code fails here and DescribeTrack keeps it in raw
  // form.
  if (n < 7 || data[0] != 1) return false;
  avc[0] = data[1];
  avc[1] = data[3];
  avc[2] = data[4] & 3;
  std::vector<std::vector<uint8_t>> sets[2];
  size_t at = 5;
  for (int kind = 0; kind < 2; ++kind) {
    if (at >= n) return false;
    // The count of sequence sets shares its byte with reserved bits, while the picture set count
    // has a whole byte: 0xE1 & 0x1F is 1.
    const int count = kind == 0 ? (data[at] & 0x1F) : data[at];
    ++at;
    for (int i = 0; i < count; ++i) {
      if (at + 2 > n) return false;
      const size_t len = static_cast<size_t>(data[at]) << 8 | data[at + 1];
      at += 2;
      // Each length is checked against the bytes left before the copy. Nothing goes to out until
      // both lists are read, so a broken record leaves out as it was.
      if (len == 0 || at + len > n) return false;
      sets[kind].emplace_back(data + at, data + at + len);
      at += len;
    }
  }
  // The longer list sets the number of pairs and the shorter one repeats its last set: one
  // sequence set S and picture sets P0 and P1 give S P0 S P1. Two empty lists give an empty
  // header.
  const size_t pairs = std::max(sets[0].size(), sets[1].size());
  for (size_t i = 0; i < pairs; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      // A missing kind is written as length 0, so a pair keeps its two-part form.
      if (sets[kind].empty()) {
        out.push_back(0);
        out.push_back(0);
        continue;
      }
      const std::vector<uint8_t>& set = sets[kind][std::min(i, sets[kind].size() - 1)];
      // High byte first: a set of 300 bytes is announced as 0x01 0x2C. The size fits because it
      // was read from a 16-bit field.
      out.push_back(static_cast<uint8_t>(set.size() >> 8));
      out.push_back(static_cast<uint8_t>(set.size()));
      out.insert(out.end(), set.begin(), set.end());
    }
  }
  return true;
}

// Takes all that TrackInfoOf and TrackGetParameter later report from what
// avformat_find_stream_info learned. Only video tracks get more than a type.
void DescribeTrack(ReaderTrack& track, const AVStream* stream, Container container) {
  const AVCodecParameters* par = stream->codecpar;
  TrackInfo& info = track.info;
  info = TrackInfo{};
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    info.type = kTrackAudio;
    return;
  }
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) return;
  info.type = kTrackVideo;
  info.codecId = CodecIdOf(par->codec_id);
  track.size = PictureSize{par->width, par->height};
  bool avc = false;
  // AvcHeader writes track.header itself when it succeeds. Otherwise the codec's extradata is
  // copied unchanged, and a track without any keeps an empty header.
  if (par->codec_id == AV_CODEC_ID_H264 && par->extradata != nullptr &&
      AvcHeader(par->extradata, static_cast<size_t>(par->extradata_size), track.header, track.avcBytes)) {
    avc = true;
  } else if (par->extradata != nullptr && par->extradata_size > 0) {
    track.header.assign(par->extradata, par->extradata + par->extradata_size);
  }
  char text[5] = {0, 0, 0, 0, 0};
  // Four bytes are copied and the fifth stays zero, which gives the five-character array both
  // FourCC functions take. "MP4V" becomes 0x5634504D in little-endian order.
  std::memcpy(text, FourCCText(par->codec_id, avc), 4);
  track.fourCC = container == Container::kReal ? FourCCBigEndian(text) : FourCC(text);

  int64_t frames = stream->nb_frames;
  // Without a stored count, the duration is converted into frame periods: 900000 ticks of 1/90000
  // s at 25 frames per second give 250. The rate must be positive since it is inverted.
  if (frames <= 0 && stream->duration > 0 && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
    frames = av_rescale_q(stream->duration, stream->time_base, av_inv_q(stream->avg_frame_rate));
  }
  info.frameCount = frames > 0 && frames < 0x7FFFFFFF ? static_cast<uint32_t>(frames) : kUnknownFrameCount;

  // The index gives the largest sample where the container has one; else a bound from the size.
  uint32_t largest = 0;
  const int entries = avformat_index_get_entries_count(stream);
  for (int i = 0; i < entries; ++i) {
    // The cast is needed because this libavformat call takes a non-const stream; the entry is only
    // read.
    if (const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(stream), i)) {
      largest = std::max(largest, static_cast<uint32_t>(std::max(e->size, 0)));
    }
  }
  // Size of an uncompressed 4:2:0 picture plus 4096 bytes: 320x240 gives 115200 + 4096 = 119296.
  // Sides below 16, including an unknown 0, count as 16, and the 64-bit product can't overflow.
  const uint64_t bound =
      static_cast<uint64_t>(std::max(par->width, 16)) * static_cast<uint64_t>(std::max(par->height, 16)) * 3 / 2 + 4096;
  // For MPEG and Real files the index figure is not relied on alone: the larger of it and the
  // bound is taken.
  if (largest == 0 || container == Container::kMpeg || container == Container::kReal) {
    largest = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(largest, bound), kMaxSampleBytes));
  }
  info.largestSample = std::min(largest, kMaxSampleBytes);
}

// Builds the file in stages: -1 bad argument, -2 the caller's open failed, -3 out of memory, -4 no
// such demuxer, -5 container not accepted, -6 streams not readable. On an early return the
// unique_ptr releases what exists so far, and *out stays null.
int32_t FileOpen(Container container, void** out, const char16_t* path, const FileOperations* ops) {
  if (out == nullptr || path == nullptr || ops == nullptr || ops->open == nullptr || ops->read == nullptr ||
      ops->seek == nullptr || ops->size == nullptr || ops->close == nullptr) {
    return -1;
  }
  *out = nullptr;
  auto file = std::make_unique<ReaderFile>();
  file->container = container;
  file->ops = *ops;
  file->io = ops->open(path, 1);  // read
  if (file->io == nullptr) return -2;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return -3;
  // On success the I/O context takes over the buffer; on failure it is still ours and must be
  // freed here. The callbacks get the ReaderFile as opaque, so it must not move or go away while
  // the demuxer lives.
  file->avio = avio_alloc_context(buffer, kIoBufferBytes, 0, file.get(), &ReadPacket, nullptr, &SeekStream);
  if (file->avio == nullptr) {
    av_free(buffer);
    return -3;
  }
  file->format = avformat_alloc_context();
  if (file->format == nullptr) return -3;
  // Set before avformat_open_input, which then reads through pb and needs no path. The custom I/O
  // flag keeps avformat_close_input from closing pb, which the destructor does.
  file->format->pb = file->avio;
  file->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  file->format->probesize = kProbeBytes;
  file->format->max_analyze_duration = 2 * AV_TIME_BASE;
  const AVInputFormat* demuxer = av_find_input_format(DemuxerName(container));
  if (demuxer == nullptr) return -4;
  AVFormatContext* format = file->format;
  if (avformat_open_input(&format, nullptr, demuxer, nullptr) < 0) {
    // file->format still holds the old address, since only the local copy was passed in. Without
    // this reset the destructor would free the context twice.
    file->format = nullptr;  // freed by avformat_open_input
    return -5;
  }
  file->format = format;
  // Fills in picture size, frame rate and codec header where the container's header lacks them.
  // Packets read here are queued by libavformat, so NextFrame still starts with the first one.
  if (avformat_find_stream_info(format, nullptr) < 0) return -6;
  file->packet = av_packet_alloc();
  if (file->packet == nullptr) return -3;
  *out = file.release();
  return 0;
}

// Tracks are not freed with the file; each needs its own TrackClose.
int32_t FileClose(void* handle) {
  delete static_cast<ReaderFile*>(handle);
  return handle != nullptr ? 0 : -1;
}

int32_t FileSetParameter(void*, int32_t, void*) { return -1; }

// Counts the streams of all types, so valid indexes for TrackOpen run from 0 to this value minus
// 1.
int32_t FileGetParameter(void* handle, int32_t id, void* value) {
  auto* file = static_cast<ReaderFile*>(handle);
  if (file == nullptr || value == nullptr || id != kFileTrackCount) return -1;
  *static_cast<int32_t*>(value) = static_cast<int32_t>(file->format->nb_streams);
  return 0;
}

// The negative test comes first because the cast to unsigned would turn -1 into a huge index.
int32_t TrackOpen(void** out, void* handle, int32_t index) {
  auto* file = static_cast<ReaderFile*>(handle);
  if (out == nullptr) return -1;
  *out = nullptr;
  if (file == nullptr || index < 0 || static_cast<unsigned>(index) >= file->format->nb_streams) return -1;
  auto track = std::make_unique<ReaderTrack>();
  track->file = file;
  track->stream = index;
  DescribeTrack(*track, file->format->streams[index], file->container);
  *out = track.release();
  return 0;
}

// Doesn't touch the file, so a track may be closed after its file.
int32_t TrackClose(void*, void* track) {
  delete static_cast<ReaderTrack*>(track);
  return track != nullptr ? 0 : -1;
}

int32_t TrackSetParameter(void*, int32_t, void*) { return -1; }

// The id decides which type value points at; the caller must supply a matching object.
int32_t TrackGetParameter(void* handle, int32_t id, void* value) {
  auto* track = static_cast<ReaderTrack*>(handle);
  if (track == nullptr || value == nullptr) return -1;
  switch (id) {
    case kTrackFourCC:
      *static_cast<uint32_t*>(value) = track->fourCC;
      return 0;
    case kTrackPictureSize:
      if (track->info.type != kTrackVideo) return -1;
      *static_cast<PictureSize*>(value) = track->size;
      return 0;
    case kTrackCodecHeader: {
      auto* header = static_cast<CodecHeader*>(value);
      // First step of the two-call protocol: null data asks for the length, which is 0 for a track
      // without a header. In the second call a buffer that is too short fails and nothing is
      // copied.
      if (header->data == nullptr) {
        header->length = static_cast<int32_t>(track->header.size());
        return 0;
      }
      if (header->length < static_cast<int32_t>(track->header.size())) return -1;
      std::memcpy(header->data, track->header.data(), track->header.size());
      header->length = static_cast<int32_t>(track->header.size());
      return 0;
    }
    // The three bytes stay zero for a track without an "avcC" record.
    case kTrackAvcBytes:
      std::memcpy(value, track->avcBytes, 3);
      return 0;
    default:
      return -1;
  }
}

int32_t TrackInfoOf(void* handle, void* trackHandle, TrackInfo* info) {
  auto* track = static_cast<ReaderTrack*>(trackHandle);
  if (handle == nullptr || track == nullptr || info == nullptr || track->file != handle) return -1;
  *info = track->info;
  return 0;
}

// Returns 0 with a sample, 1 at the end, -1 for a bad argument and -2 for an oversized sample.
// Samples come in file order from the demuxer's current position; request->index is not consulted.
int32_t NextFrame(void* handle, void* trackHandle, FrameRequest* request) {
  auto* file = static_cast<ReaderFile*>(handle);
  auto* track = static_cast<ReaderTrack*>(trackHandle);
  if (file == nullptr || track == nullptr || request == nullptr || request->buffer == nullptr || track->file != file) {
    return -1;
  }
  request->size = 0;
  while (!track->ended) {
    // Releases the previous packet before reuse. Its bytes were copied to the caller, so nothing
    // points into it any more.
    av_packet_unref(file->packet);
    if (av_read_frame(file->format, file->packet) < 0) {
      track->ended = true;
      break;
    }
    // Packets of other streams are dropped, not queued, so reading one track moves the whole file
    // forward.
    if (file->packet->stream_index != track->stream) continue;
    // Guards the caller's buffer, which is only promised to hold largestSample bytes. With a bound
    // of 119296, a packet of 120000 gives -2 and later calls give 1.
    if (file->packet->size < 0 || static_cast<uint32_t>(file->packet->size) > track->info.largestSample) {
      track->ended = true;  // larger than the track said: refused
      return -2;
    }
    std::memcpy(request->buffer, file->packet->data, static_cast<size_t>(file->packet->size));
    request->size = static_cast<uint32_t>(file->packet->size);
    // Bit 31 is free because sizes stop at 16 MiB: a key frame of 0x1200 bytes is reported as
    // 0x80001200.
    if ((file->packet->flags & AV_PKT_FLAG_KEY) != 0) request->size |= kKeyFrameFlag;
    return 0;
  }
  return 1;
}

// Reports failure for any request; it is there so that the exported name can be resolved.
int32_t SampleByTime(void*, void*, FrameRequest*, int64_t) { return -1; }

// An exported open function has no argument for the container, so the template makes one plain
// function per container.
template <Container C>
struct Entries {
  static int32_t Open(void** out, const char16_t* path, const FileOperations* ops) {
    return FileOpen(C, out, path, ops);
  }
};

// The log level is global to libavutil, so setting it once at load silences messages for all
// files.
ce::BOOL Entry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) av_log_set_level(AV_LOG_QUIET);
  return ce::TRUE;
}

// Builds the export names from the prefix. The two name styles lead to the same functions:
// "ksMP4ReadTrackGetSampleByIndex" and "ksAviReadTrackGetNextFramePrvw" both reach NextFrame.
// Callers must cast the pointers back to the types in the header.
template <Container C>
ce::sim::ModuleSpec Spec(const char* fileName, const std::string& prefix, bool preview, bool byTime) {
  const std::string fileOpen = preview ? "ReadFileOpenPrvw" : "ReadFileOpen";
  const std::string next = preview ? "ReadTrackGetNextFramePrvw" : "ReadTrackGetSampleByIndex";
  ce::sim::ModuleSpec spec;
  spec.fileName = fileName;
  spec.entry = &Entry;
  spec.exports = {
      {prefix + fileOpen, reinterpret_cast<ce::FARPROC>(&Entries<C>::Open)},
      {prefix + "ReadFileClose", reinterpret_cast<ce::FARPROC>(&FileClose)},
      {prefix + "ReadFileSetParameter", reinterpret_cast<ce::FARPROC>(&FileSetParameter)},
      {prefix + "ReadFileGetParameter", reinterpret_cast<ce::FARPROC>(&FileGetParameter)},
      {prefix + "ReadTrackOpen", reinterpret_cast<ce::FARPROC>(&TrackOpen)},
      {prefix + "ReadTrackClose", reinterpret_cast<ce::FARPROC>(&TrackClose)},
      {prefix + "ReadTrackSetParameter", reinterpret_cast<ce::FARPROC>(&TrackSetParameter)},
      {prefix + "ReadTrackGetParameter", reinterpret_cast<ce::FARPROC>(&TrackGetParameter)},
      {prefix + "ReadTrackInfo", reinterpret_cast<ce::FARPROC>(&TrackInfoOf)},
      {prefix + next, reinterpret_cast<ce::FARPROC>(&NextFrame)},
  };
  if (byTime)
    spec.exports.push_back({prefix + "ReadTrackGetSampleByTime", reinterpret_cast<ce::FARPROC>(&SampleByTime)});
  return spec;
}

}  // namespace

// The prefix is passed apart from the file name because their spelling differs: "ksMpegFR.dll"
// exports names that begin with "ksMPEG".
ce::sim::ModuleSpec KsReaderModule(Container container) {
  switch (container) {
    case Container::kMp4:
      return Spec<Container::kMp4>("ksMP4FR.dll", "ksMP4", false, true);
    case Container::kAsf:
      return Spec<Container::kAsf>("ksAsfFR.dll", "ksAsf", true, true);
    case Container::kAvi:
      return Spec<Container::kAvi>("ksAviFR.dll", "ksAvi", true, true);
    case Container::kReal:
      return Spec<Container::kReal>("ksRealFR.dll", "ksReal", true, false);
    case Container::kMpeg:
      return Spec<Container::kMpeg>("ksMpegFR.dll", "ksMPEG", true, false);
  }
  // Reached only with a value outside the enum; the entry is then empty.
  return {};
}

}  // namespace ksreader
