// Format sniffer and buffered file: byte fixtures per probe, files made by ffmpeg, buffering.
#include <gtest/gtest.h>

#include <cstdlib>

#include "media/kinolet/io/buffered_file.h"
#include "media/kinolet/io/format_codes.h"
#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::sniffer_test {
namespace {

using test::PlayerDevice;
using namespace std::string_literals;
namespace fmt = kinolet::format;

// Takes ints so that values above 0x7F need no cast at each use, and appends them one at a time so
// that zero bytes stay in the string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Builds a ten-byte ID3v2.3 header followed by a body of zeros, so the result is size + 10 bytes
// long.
std::string Id3(size_t size) {
  std::string h = "ID3" + Bytes({3, 0, 0});
  // The size goes into four bytes of seven bits each, highest first, and does not count the
  // header. For 40000 they are 0, 2, 56 and 64: 2 * 16384 + 56 * 128 + 64.
  h += Bytes({static_cast<int>((size >> 21) & 0x7F), static_cast<int>((size >> 14) & 0x7F),
              static_cast<int>((size >> 7) & 0x7F), static_cast<int>(size & 0x7F)});
  return h + std::string(size, '\0');
}

// MPEG-1 layer III without a CRC; 0x90 is bit rate index 9 and sample rate index 0. The 60 zeros
// are filler, not a complete frame.
const std::string kMp3Frame = Bytes({0xFF, 0xFB, 0x90, 0x64}) + std::string(60, '\0');
// 0x50 holds profile field 1 and sample rate index 4. The 13-bit frame length is spread over bytes
// 3 to 5 and comes to 0x02 << 3 = 16, so these 17 bytes hold the whole frame and one more.
const std::string kAdtsFrame = Bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC}) + std::string(10, '\0');

TEST(FormatSnifferTest, EachProbeOnItsSignatureAndItsShortestLength) {
  // The GUID that opens an ASF file. The rows use it with a byte to spare, at its exact length,
  // and cut to 15 bytes, where the match must fail.
  const std::string asf =
      Bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
  struct Case {
    const char* label;
    // Signatures with zero bytes need an explicit length or the s suffix, because a plain literal
    // would end at the first zero. The ftyp literals are split in two because \x18 would otherwise
    // take the f as another hex digit.
    std::string bytes;
    uint32_t code;
  };
  // The refused MPEG rows each spoil one header field: 0xEB has version bits 01, 0xF9 layer bits
  // 00, 0x00 and 0xF0 give bit rate indexes 0 and 15, and 0x9C sample rate index 3. In the ADTS
  // rows 0x10 is profile 0, 0x70 is rate index 12, and 0x9F >> 5 makes a frame length of 4,
  // shorter than the seven-byte header. The cut ID3 row announces 20 bytes but holds 12.
  const Case cases[] = {
      {"ftyp3g",
       std::string("\0\0\0\x18"
                   "ftyp3gp4",
                   12),
       fmt::kMp4},
      {"ftypmp",
       std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       fmt::kMp4},
      {"ftypisom",
       std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       fmt::kUnknown},
      {"ftypqt",
       std::string("\0\0\0\x14"
                   "ftypqt  ",
                   12),
       fmt::kQuickTime},
      {"asf", asf + "x", fmt::kAsf},
      {"asf 16 bytes", asf, fmt::kAsf},
      {"asf 15 bytes", asf.substr(0, 15), fmt::kUnknown},
      {"avi", "RIFF\x10\0\0\0AVI LIST"s, fmt::kAvi},
      {"avi 11 bytes", "RIFF\x10\0\0\0AVI"s, fmt::kUnknown},
      {"rm", ".RMF", fmt::kReal},
      {"rm 3 bytes", ".RM", fmt::kUnknown},
      {"amr", "#!AMR\n", fmt::kAmr},
      {"amr-wb", "#!AMR-WB\n\x04", fmt::kAmrWb},
      {"qcelp", "RIFF\x10\0\0\0QLCMfmt "s, fmt::kQcelp},
      {"wav", "RIFF\x10\0\0\0WAVEfmt "s, fmt::kWav},
      {"midi", "MThd\0\0\0\x06"s, fmt::kMidi},
      {"flac", "fLaC\0"s, fmt::kFlac},
      {"ogg 5 bytes", "OggS\0"s, fmt::kOgg},
      {"ogg 3 bytes", "Ogg", fmt::kUnknown},
      {"mp3", kMp3Frame, fmt::kMpegAudio},
      {"mp3 after id3", Id3(100) + kMp3Frame, fmt::kMpegAudio},
      {"mp3 reserved version", Bytes({0xFF, 0xEB, 0x90, 0x64}), fmt::kUnknown},
      {"mp3 reserved layer", Bytes({0xFF, 0xF9, 0x90, 0x64}) + "x", fmt::kUnknown},
      {"mp3 free bit rate", Bytes({0xFF, 0xFB, 0x00, 0x64}), fmt::kUnknown},
      {"mp3 bad bit rate", Bytes({0xFF, 0xFB, 0xF0, 0x64}), fmt::kUnknown},
      {"mp3 reserved rate", Bytes({0xFF, 0xFB, 0x9C, 0x64}), fmt::kUnknown},
      {"adts", kAdtsFrame, fmt::kAac},
      {"adts after id3", Id3(20) + kAdtsFrame, fmt::kAac},
      {"adts profile 0", Bytes({0xFF, 0xF1, 0x10, 0x80, 0x02, 0x1F, 0xFC}), fmt::kUnknown},
      {"adts rate 12", Bytes({0xFF, 0xF1, 0x70, 0x80, 0x02, 0x1F, 0xFC}), fmt::kUnknown},
      {"adts length 4", Bytes({0xFF, 0xF1, 0x50, 0x80, 0x00, 0x9F, 0xFC}), fmt::kUnknown},
      {"flv", "FLV\x01", fmt::kFlv},
      {"id3 past the data", Id3(10).substr(0, 12), fmt::kUnknown},
      {"empty", "", fmt::kUnknown},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the label tells
  // which one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(CFormatSniffer::Probe(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.code)
        << c.label;
  }
}

// The first header accepted fixes the version and layer for that object, so a later header of
// another kind is refused even if it is valid.
TEST(FormatSnifferTest, MpegAudioSyncKeepsTheFirstVersionAndLayer) {
  CMpegAudioSync sync;
  const uint8_t mpeg1l3[4] = {0xFF, 0xFB, 0x90, 0x64};  // 128 kbit/s, 44100 Hz
  // Differs from the header above only in the version bits: 0xF3 is MPEG-2, which halves the
  // sample rate to 22050 and the layer III frame to 576 samples.
  const uint8_t mpeg2l3[4] = {0xFF, 0xF3, 0x90, 0x64};
  ASSERT_TRUE(sync.Check(mpeg1l3));
  EXPECT_EQ(sync.SampleRate(), 44100);
  // 128000 bits per second / 8.
  EXPECT_EQ(sync.BytesPerSecond(), 16000);
  EXPECT_EQ(sync.SamplesPerFrame(), 1152);
  EXPECT_FALSE(sync.Check(mpeg2l3));
  // A fresh object accepts the same four bytes, which shows that the refusal came from the earlier
  // header and not from these bytes.
  CMpegAudioSync other;
  ASSERT_TRUE(other.Check(mpeg2l3));
  EXPECT_EQ(other.SampleRate(), 22050);
  EXPECT_EQ(other.SamplesPerFrame(), 576);
}

TEST(FormatSnifferTest, DetectByContentSchemeAndExtension) {
  PlayerDevice dev;
  dev.Write("SDMMC/clip.avi", std::string("\0\0\0\x18"
                                          "ftyp3gp4",
                                          12) +
                                  std::string(100, '\0'));
  // The frame starts at byte 40010, behind the tag. The same bytes are written under a known and
  // an unknown extension, to tell a result found by content from one found by name.
  dev.Write("SDMMC/cover.mp3", Id3(40000) + kMp3Frame);
  dev.Write("SDMMC/cover.xyz", Id3(40000) + kMp3Frame);
  dev.Write("SDMMC/small.xyz", Id3(100) + kMp3Frame);
  dev.Write("SDMMC/empty.wmv", "");
  dev.Write("SDMMC/a.mid", "");
  dev.Write("SDMMC/a.xmf", "");
  dev.Run([] {
    struct Case {
      const char16_t* path;
      bool extensionOnly;
      uint32_t code;
    };
    // The file name decides when the content gives no answer: the file is empty, missing, or has
    // its first frame too far in. The last rows show that case does not matter and that text after
    // a known extension, as in mp3-drm or sdp2, does not prevent a match.
    const Case cases[] = {
        {u"\\SDMMC\\clip.avi", false, fmt::kMp4},  // content wins over the extension
        {u"\\SDMMC\\clip.avi", true, fmt::kAvi},
        {u"\\SDMMC\\cover.mp3", false, fmt::kMpegAudio},  // tag over 32 KB: by extension
        {u"\\SDMMC\\cover.xyz", false, fmt::kUnknown},
        {u"\\SDMMC\\small.xyz", false, fmt::kMpegAudio},
        {u"\\SDMMC\\empty.wmv", false, fmt::kAsf},
        {u"\\SDMMC\\missing.mp4", false, fmt::kMp4},
        {u"RTSP://host/stream", false, fmt::kStreaming},
        {u"mobitv://channel", false, fmt::kStreaming},
        {u"x.mp4", true, fmt::kMp4},
        {u"\\SDMMC\\noextension", true, fmt::kUnknown},
        {u"a.b", false, fmt::kUnknown},  // shorter than 4
        {u"\\SDMMC\\a.xmf", true, fmt::kMidi},
        {u"\\SDMMC\\a.mp3-drm", true, fmt::kMpegAudio},
        {u"\\SDMMC\\a.FlV", true, fmt::kFlv},
        {u"\\SDMMC\\a.yv12", true, fmt::kRawVideo},
        {u"\\SDMMC\\a.sdp2", true, fmt::kSdp},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(DetectMediaFileFormat(c.path, c.extensionOnly), c.code) << test::Narrow(c.path);
    }
    EXPECT_EQ(DetectMediaFileFormat(nullptr, false), fmt::kUnknown);
    // 2011 characters in all. The answer is unknown although the name ends in .mp4, so an overlong
    // path is not matched by its extension.
    const std::u16string longPath = u"\\SDMMC\\" + std::u16string(2000, u'a') + u".mp4";
    EXPECT_EQ(DetectMediaFileFormat(longPath.c_str(), true), fmt::kUnknown);
  });
}

// ---- files made by ffmpeg ----

bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// Debian's ffmpeg has no AMR encoder: AMR is covered by the byte fixture above.
TEST(FormatSnifferTest, FilesMadeByFfmpegInEveryContainer) {
  // GTEST_SKIP returns from the test, so a machine without ffmpeg reports a skip and not a
  // failure.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/setup.sh installs it)";
  // Five small frames. The trailing space lets the codec options be appended directly.
  const std::string video = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 ";
  const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4 ";
  struct Case {
    const char* file;
    std::string args;
    uint32_t byContent;  // the same bytes under an unknown extension
    uint32_t detected;
  };
  // The two expected codes differ for a.mpg and a.ts only: their content is not recognised, so the
  // extension supplies the answer. The mp4 row asks for brand mp42 because ffmpeg's usual isom
  // brand is unknown to the probe. The 3gp row scales to 176x144 because H.263 takes only certain
  // picture sizes.
  const Case cases[] = {
      {"a.mp4", video + audio + "-c:v mpeg4 -c:a aac -brand mp42", fmt::kMp4, fmt::kMp4},
      {"a.3gp", video + "-s 176x144 -c:v h263", fmt::kMp4, fmt::kMp4},
      {"a.mov", video + audio + "-c:v mpeg4 -c:a aac", fmt::kQuickTime, fmt::kQuickTime},
      {"a.asf", video + audio + "-c:v wmv2 -c:a wmav2", fmt::kAsf, fmt::kAsf},
      {"a.avi", video + audio + "-c:v mpeg4 -c:a mp3", fmt::kAvi, fmt::kAvi},
      {"a.rm", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v rv10", fmt::kReal, fmt::kReal},
      {"a.mpg", video + audio + "-c:v mpeg1video -c:a mp2", fmt::kUnknown, fmt::kMpegPs},
      {"a.ts", video + audio + "-c:v mpeg2video -c:a mp2", fmt::kUnknown, fmt::kMpegTs},
      {"a.wav", audio, fmt::kWav, fmt::kWav},
      {"a.flac", audio, fmt::kFlac, fmt::kFlac},
      {"a.ogg", audio + "-c:a flac", fmt::kOgg, fmt::kOgg},
      {"a.flv", video + "-c:v flv1", fmt::kFlv, fmt::kFlv},
      {"a.mp3", audio + "-c:a libmp3lame", fmt::kMpegAudio, fmt::kMpegAudio},
      {"a.aac", audio + "-c:a aac -f adts", fmt::kAac, fmt::kAac},
  };
  PlayerDevice dev;
  const std::filesystem::path folder = dev.Host("SDMMC/Made");
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    const std::filesystem::path out = folder / c.file;
    // ffmpeg chooses the container from the output name, so each file is made under its real
    // extension first. Without -y it could stop to ask about overwriting.
    const std::string command = "ffmpeg -v error -y " + c.args + " " + out.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The copy is named like a.mp4.bin, so the last extension no longer says anything about the
    // format.
    std::filesystem::copy_file(out, folder / (std::string(c.file) + ".bin"));
  }
  dev.Run([&] {
    for (const Case& c : cases) {
      const std::u16string path = u"\\SDMMC\\Made\\" + test::Wide(c.file);
      const std::u16string renamed = path + u".bin";
      EXPECT_EQ(DetectMediaFileFormat(path.c_str(), false), c.detected) << c.file;
      EXPECT_EQ(DetectMediaFileFormat(renamed.c_str(), false), c.byContent) << c.file << " by content";
    }
  });
}

// ---- buffered file ----

class BufferedFileTest : public ::testing::Test {
 protected:
  BufferedFileTest() {
    std::string bytes;
    // Byte i holds i % 251. Because 251 is prime and no multiple of the buffer sizes, data taken
    // from the wrong buffer does not match by chance: byte 950 must be 197.
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i % 251));
    dev_.Write("SDMMC/data.bin", bytes);
  }
  // Static, so that lambdas which capture nothing can call it. A failed ASSERT leaves only this
  // helper, after the first wrong byte.
  static void ExpectBytes(const uint8_t* got, int32_t from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(got[i], (from + i) % 251) << "byte " << from + i;
  }
  PlayerDevice dev_;
};

TEST_F(BufferedFileTest, ReadsAndSeeksAcrossBufferBoundaries) {
  dev_.Run([] {
    // Size 0 reads without a buffer and must give the same results; 7 makes even the 30-byte read
    // span several buffers.
    for (uint32_t bufferSize : {0u, 64u, 7u}) {
      SCOPED_TRACE(bufferSize);
      CBufferedFile file(bufferSize);
      ASSERT_TRUE(file.Open(u"\\SDMMC\\data.bin", 1));
      EXPECT_EQ(file.IsBuffering(), bufferSize > 0);
      uint8_t buf[200];
      int32_t count = 0;
      EXPECT_EQ(file.Read(buf, 30, &count), 30);
      EXPECT_EQ(file.Read(buf, 100, &count), 100);  // across the 64-byte boundary
      EXPECT_EQ(count, 100);
      ExpectBytes(buf, 30, 100);
      // Counted from the caller's position, 30 + 100 = 130, and not from where read-ahead may have
      // left the underlying file.
      EXPECT_EQ(file.Seek(-10, kSeekCurrent), 120);
      EXPECT_EQ(file.Read(buf, 10, &count), 10);
      ExpectBytes(buf, 120, 10);
      // The last read ended at 130 again, so this skips two bytes forward.
      EXPECT_EQ(file.Seek(2, kSeekCurrent), 132);
      EXPECT_EQ(file.Read(buf, 3, &count), 3);
      ExpectBytes(buf, 132, 3);
      EXPECT_EQ(file.Seek(-50, kSeekEnd), 950);
      EXPECT_EQ(file.Read(buf, 100, &count), 50);  // fewer at the end
      ExpectBytes(buf, 950, 50);
      EXPECT_EQ(file.Seek(100, kSeekBegin), 100);  // back before the buffered span
      EXPECT_EQ(file.Read(buf, 20, &count), 20);
      ExpectBytes(buf, 100, 20);
      // 4 is not a valid origin, so the seek fails.
      EXPECT_EQ(file.Seek(0, 4), -1);
      // Starts at a nonzero value to prove that GetSize writes the high part.
      uint32_t high = 7;
      EXPECT_EQ(file.GetSize(&high), 1000);
      EXPECT_EQ(high, 0u);
      file.Close();
      // After Close, reading, seeking and asking for the size fail with -1.
      EXPECT_EQ(file.Read(buf, 1, &count), -1);
      EXPECT_EQ(file.Seek(0, kSeekBegin), -1);
      EXPECT_EQ(file.GetSize(nullptr), -1);
    }
  });
}

TEST_F(BufferedFileTest, ParametersTurnBufferingOnAndCallbacksGuardNullHandles) {
  dev_.Run([] {
    CBufferedFile plain;
    ASSERT_TRUE(plain.Open(u"\\SDMMC\\data.bin", 1));
    EXPECT_FALSE(plain.IsBuffering());
    // Both settings must be in place before the next file is constructed and opened; the plain
    // file above was opened without them.
    TheRegMng().SetIntValue(332, 1);
    TheRegMng().SetIntValue(333, 64);
    CBufferedFile buffered;
    ASSERT_TRUE(buffered.Open(u"\\SDMMC\\data.bin", 1));
    EXPECT_TRUE(buffered.IsBuffering());
    CBufferedFile writer;
    // The settings are still on here, so it is the mode alone that keeps this file unbuffered.
    ASSERT_TRUE(writer.Open(u"\\SDMMC\\out.bin", 5));
    EXPECT_FALSE(writer.IsBuffering());  // modes 4 to 6 never buffer
    int32_t count = 0;
    EXPECT_EQ(writer.Write("abc", 3, &count), 3);
    EXPECT_FALSE(CBufferedFile().Open(u"\\SDMMC\\missing.bin", 1));
    // The same file class behind a table of functions that work on an opaque handle. A null handle
    // gives -1 from each of them, so a failed open can be passed on without a crash.
    const MediaFileIo& io = BufferedFileIo();
    uint8_t b[4];
    EXPECT_EQ(io.read(nullptr, b, 4, &count), -1);
    EXPECT_EQ(io.seek(nullptr, 0, 1), -1);
    EXPECT_EQ(io.write(nullptr, b, 4, &count), -1);
    EXPECT_EQ(io.size(nullptr, nullptr), -1);
    EXPECT_EQ(io.close(nullptr), -1);
    EXPECT_EQ(io.open(u"\\SDMMC\\missing.bin", 1), nullptr);
    void* h = io.open(u"\\SDMMC\\data.bin", 1);
    ASSERT_NE(h, nullptr);
    // A read of zero bytes counts as an error, not as an empty success, and leaves the handle
    // usable for the next read.
    EXPECT_EQ(io.read(h, b, 0, &count), -1);
    EXPECT_EQ(io.read(h, b, 4, &count), 4);
    EXPECT_EQ(io.close(h), 0);
  });
}

}  // namespace
}  // namespace kinolet::sniffer_test
