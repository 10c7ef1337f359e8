// MP3 lengths from Xing and VBRI headers: goldens on built frames, and a real VBR file
// against ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ce/sim/device.h"
#include "ce/sim/sample_media.h"
#include "media/tunedeck/player/vbr_header.h"
#include "platform/tests/test_device.h"

namespace {

// Stores v with its high byte first by shifting right 24, 16, 8 and 0 bits: 1000 (0x3E8) becomes
// 00 00 03 E8. The caller must leave four bytes free from `at` on.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A 4096-byte buffer with a frame header at `at`: h1 gives version and layer, h3 the channel
// mode; `tag` ("Xing"/"VBRI") placed at tagOffset from the frame start.
std::vector<uint8_t> Frame(size_t at, uint8_t h1, uint8_t h2, uint8_t h3, const char* tag, size_t tagOffset,
                           uint32_t flags, uint32_t frames) {
  std::vector<uint8_t> b(4096, 0);
  b[at] = 0xFF;
  b[at + 1] = h1;
  b[at + 2] = h2;
  b[at + 3] = h3;
  if (tag != nullptr) {
    // Copies the four letters without the string's ending zero, which has no place in the header.
    std::memcpy(b.data() + at + tagOffset, tag, 4);
    if (std::strcmp(tag, "Xing") == 0) {
      PutBe32(b, at + tagOffset + 4, flags);
      PutBe32(b, at + tagOffset + 8, frames);
    } else {
      // VBRI keeps its frame count 14 bytes in and has no flags word here, so the flags argument
      // is ignored for it.
      PutBe32(b, at + tagOffset + 14, frames);
    }
  }
  return b;
}

constexpr uint8_t kMpeg1L3 = 0xFB;  // version 3 (MPEG-1), layer 1 (III), no CRC
// In bits, 0xF3 is 111 10 01 1 and 0xFB is 111 11 01 1: the end of the sync, then version, layer
// and the no-CRC bit.
constexpr uint8_t kMpeg2L3 = 0xF3;  // version 2 (MPEG-2)
constexpr uint8_t kStereo = 0x00;
// The top two bits of the fourth header byte are the channel mode; 11 is mono, which shortens the
// side information and so moves the tag.
constexpr uint8_t kMono = 0xC0;

TEST(VbrHeaderTest, FrameCountsGiveLengths) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int64_t length;
  };
  // Lengths are in 100-ns units, rounded down: 1000 frames x 1152 samples / 44100 Hz is 26.1224489
  // s, or 261'224'489. The largest count would give 2.47e19 if everything were multiplied first,
  // more than 64 bits hold, so that row also checks the order or width of the arithmetic.
  const Case cases[] = {
      {"MPEG-1 stereo Xing, 1000 frames", Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 1000), 261'224'489},
      {"MPEG-1 mono Xing at +21", Frame(0, kMpeg1L3, 0x90, kMono, "Xing", 21, 1, 1000), 261'224'489},
      {"MPEG-2 mono Xing at +13 (22050 Hz, 576 samples)", Frame(0, kMpeg2L3, 0x90, kMono, "Xing", 13, 1, 1000),
       1000LL * 576 * 10'000'000 / 22050},
      {"Xing without the frame-count flag", Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 0xE, 1000), 0},
      {"Xing at the wrong place for the mode", Frame(0, kMpeg1L3, 0x90, kMono, "Xing", 36, 1, 1000), 0},
      {"VBRI 32 bytes after the side information", Frame(0, kMpeg1L3, 0x94, kStereo, "VBRI", 36, 0, 500),
       500LL * 1152 * 10'000'000 / 48000},
      {"no header", Frame(0, kMpeg1L3, 0x90, kStereo, nullptr, 0, 0, 0), 0},
      {"zero frames", Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 0), 0},
      {"negative frame count", Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 0x80000000u), 0},
      {"largest frame count", Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 0x7FFFFFFFu), 560'975'320'032'653},
      // Padding before the frame: the search runs up to n - 100 at every position.
      {"frame after 3000 bytes of padding", Frame(3000, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 1000), 261'224'489},
      {"frame in the last 100 bytes", Frame(4000, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 1000), 0},
  };
  // With 4096 bytes the search ends at 3996, so the frame at 3000 is found and the one at 4000 is
  // not.
  for (const Case& c : cases) {
    EXPECT_EQ(tunedeck::VbrLengthFromFrames(c.data.data(), c.data.size()), c.length) << c.name;
  }
  // No search in 100 bytes or fewer.
  const auto shortFrame = Frame(0, kMpeg1L3, 0x90, kStereo, "Xing", 36, 1, 1000);
  // The whole frame lies in the buffer and only the size passed is cut to 100, so the 0 comes from
  // the size limit and not from a missing tag.
  EXPECT_EQ(tunedeck::VbrLengthFromFrames(shortFrame.data(), 100), 0);
}

double FfprobeSeconds(const std::filesystem::path& file) {
  const std::string cmd =
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file.string() + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  // Stays -1 when the pipe cannot be opened or the output holds no number, for example when
  // ffprobe is not installed.
  double d = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &d) != 1) d = -1;
    pclose(p);
  }
  return d;
}

TEST(VbrHeaderTest, VbrFileBehindAnId3v24TagMatchesFfprobe) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  std::string error;
  const auto mp3 = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {880.0, 7.0, 44100, 2, 0}, {}, &error);
  ASSERT_FALSE(mp3.empty()) << error;
  auto tag = ce::sim::Id3v2Tag({u"VBR", u"Me", u"Tests"}, 4);
  tag.insert(tag.end(), 700, 0);  // padding inside the tag
  const uint32_t size = static_cast<uint32_t>(tag.size() - 10);
  // The tag size leaves out the 10-byte header and is stored with seven bits per byte: 1000 would
  // be 00 00 07 68. It has to be written again because the padding was added after the tag was
  // built.
  for (int i = 0; i < 4; ++i) tag[6 + static_cast<size_t>(i)] = static_cast<uint8_t>((size >> (21 - 7 * i)) & 0x7F);
  const auto host = device.FileSystemRoot() / "SDMMC" / "vbr.mp3";
  std::filesystem::create_directories(host.parent_path());
  {
    // The enclosing block closes the stream, so the file is fully written before it is read.
    std::ofstream out(host, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
    out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
  }
  int64_t length = 0;
  // The device path names the same file as `host`; it is opened inside a simulated process, while
  // ffprobe gets the host path.
  device.NewProcess(u"probe")->Run([&] { length = tunedeck::readVbrHeader(u"\\SDMMC\\vbr.mp3"); });
  const double probed = FfprobeSeconds(host);
  // Also stops the test when the probe gave -1. The tolerance below is 2 x 1152 / 44100, about
  // 0.052 s.
  ASSERT_GT(probed, 6.9);
  // ffprobe leaves out the encoder's delay and padding (under two frames).
  EXPECT_NEAR(static_cast<double>(length) / 1e7, probed, 2 * 1152 / 44100.0);
  // Starts at -1 so that the expected 0 can only come from the call.
  int64_t missing = -1;
  device.NewProcess(u"probe2")->Run([&] { missing = tunedeck::readVbrHeader(u"\\SDMMC\\none.mp3"); });
  EXPECT_EQ(missing, 0);
}

}  // namespace
