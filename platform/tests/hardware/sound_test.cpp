// PlaySound into the audio log: samples at the set volume, NOSTOP, bad files, the log's bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce/audio.h"
#include "ce/registry.h"
#include "ce/sim/audio.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

// Appends the low `bytes` bytes of `v`, lowest first, as WAV files store numbers: 8000 is 0x1F40,
// so four bytes come out as 40 1F 00 00.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A canonical 44-byte-header PCM file, built byte by byte.
std::vector<uint8_t> WavBytes(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f;
  for (char c : std::string("RIFF")) f.push_back(static_cast<uint8_t>(c));
  // The RIFF size leaves out the first eight bytes, the tag and the size itself: 44 - 8 = 36, plus
  // the data. For the stereo sound with 3200 data bytes that is 3236.
  Put(f, 36 + static_cast<uint32_t>(data.size()), 4);
  for (char c : std::string("WAVEfmt ")) f.push_back(static_cast<uint8_t>(c));
  // The format chunk is 16 bytes long, and the format tag 1 after it means plain PCM.
  Put(f, 16, 4);
  Put(f, 1, 2);
  Put(f, channels, 2);
  Put(f, rate, 4);
  // Bytes per second, then bytes per frame. For 8000 Hz 16-bit stereo they are 32000 and 4, so
  // 3200 data bytes last 100 ms.
  Put(f, rate * channels * bits / 8, 4);
  Put(f, channels * bits / 8, 2);
  Put(f, bits, 2);
  for (char c : std::string("data")) f.push_back(static_cast<uint8_t>(c));
  Put(f, static_cast<uint32_t>(data.size()), 4);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// 16-bit stereo, 8000 Hz, 100 ms: a ramp on the left, its negation on the right.
std::vector<int16_t> StereoSamples() {
  std::vector<int16_t> s;
  for (int i = 0; i < 800; ++i) {
    // Steps of 997 wrapped at 65536 spread the values over the whole 16-bit range: i = 0 gives
    // -32768, i = 1 gives -31771, and i = 66 has wrapped to -32502.
    const auto v = static_cast<int16_t>((i * 997) % 65536 - 32768);
    s.push_back(v);
    // The negation of -32768 does not fit in 16 bits, so the first frame takes 32767 instead.
    s.push_back(static_cast<int16_t>(v == -32768 ? 32767 : -v));
  }
  return s;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t v : samples) Put(out, static_cast<uint16_t>(v), 2);
  return out;
}

// Reads raw bytes, with no whitespace skipped. A file that cannot be opened gives an empty vector,
// which then fails in the checks on its contents.
std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SoundTest : public ::testing::Test {
 protected:
  // The sounds are written on the host side under the device's file system root, where the guest
  // finds them as \ShellDisk\Shell before any test body runs.
  void SetUp() override {
    const auto shell = device_->FileSystemRoot() / "ShellDisk" / "Shell";
    std::filesystem::create_directories(shell);
    WriteHost(shell / "Volume.wav", WavBytes(2, 8000, 16, Bytes16(StereoSamples())));
    std::vector<uint8_t> eight;
    // 400 samples at 8000 Hz make a 50 ms sound, and they run through every byte value at least
    // once.
    for (int i = 0; i < 400; ++i) eight.push_back(static_cast<uint8_t>(i % 256));
    WriteHost(shell / "click.wav", WavBytes(1, 8000, 8, eight));
    // The format data starts at byte 20, so 30 bytes keep the tag, the channels and the rate but
    // just half of the four-byte count of bytes per second.
    std::vector<uint8_t> cut = WavBytes(1, 8000, 16, Bytes16({1, 2, 3}));
    cut.resize(30);  // header cut inside the format chunk
    WriteHost(shell / "cut.wav", cut);
  }
  static void WriteHost(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ce::test::TempDevice device_;
};

TEST_F(SoundTest, PlayedSamplesCarryTheVolumeOfEachChannel) {
  RunGuest(*device_, [] {
    EXPECT_EQ(ce::waveOutSetVolume(0, 0x40008000), ce::MMSYSERR_NOERROR);  // left 0x8000, right 0x4000
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\Volume.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC));
  });
  const auto log = ce::sim::GetAudioLog(*device_);
  ASSERT_EQ(log.entries.size(), 1u);
  const auto& entry = log.entries[0];
  EXPECT_EQ(entry.outcome, ce::sim::SoundOutcome::Played);
  EXPECT_EQ(entry.volume, 0x40008000u);
  // 800 frames at 8000 Hz.
  EXPECT_EQ(entry.durationMs, 100);
  ce::sim::PcmSound played;
  std::string error;
  ASSERT_TRUE(ce::sim::ReadPcmWav(ReadHostFile(entry.wavFile), &played, &error)) << error;
  ASSERT_EQ(played.channels, 2);
  ASSERT_EQ(played.sampleRate, 8000u);
  const auto source = StereoSamples();
  ASSERT_EQ(played.data.size(), source.size() * 2);
  for (size_t i = 0; i < source.size(); ++i) {
    // Even indexes are left samples and odd ones right. The first left sample, -32768 at 0x8000 /
    // 65535, comes to about -16384.25 and is cut towards zero to -16384; its right partner, 32767
    // at 0x4000, becomes 8191.
    const double volume = (i % 2 == 0 ? 0x8000 : 0x4000) / 65535.0;
    const auto expected = static_cast<int16_t>(std::trunc(source[i] * volume));
    // The shift binds tighter than the OR, so this joins low and high byte; the cast then restores
    // the sign.
    const auto got = static_cast<int16_t>(played.data[2 * i] | played.data[2 * i + 1] << 8);
    ASSERT_EQ(got, expected) << "sample " << i;
  }
}

TEST_F(SoundTest, EightBitSamplesScaleAroundTheirCentre) {
  RunGuest(*device_, [] {
    // Unsigned 8-bit sound rests at 128, not 0. Scaling the raw bytes would turn them all into 0,
    // so the distance from 128 has to be scaled instead.
    ce::waveOutSetVolume(0, 0x00000000);
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\click.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC));
  });
  ce::sim::PcmSound played;
  ASSERT_TRUE(ce::sim::ReadPcmWav(ReadHostFile(ce::sim::GetAudioLog(*device_).entries[0].wavFile), &played, nullptr));
  for (uint8_t b : played.data) ASSERT_EQ(b, 128);  // silence at volume 0
}

TEST_F(SoundTest, NoStopSkipsWhileASoundPlays) {
  RunGuest(*device_, [] {
    const DWORD click = ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NOSTOP | ce::SND_NOWAIT;
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\Volume.wav", nullptr, click));
    // The first sound lasts 100 ms from its start. At 60 ms it still blocks a NOSTOP sound; after
    // the further 40 ms it is just over, so the same call succeeds.
    ce::Sleep(60);
    EXPECT_FALSE(ce::PlaySound(u"\\ShellDisk\\Shell\\click.wav", nullptr, click));  // 40 ms still to go
    ce::Sleep(40);
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\click.wav", nullptr, click));
    // Without NOSTOP a new sound stops the one that plays.
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\Volume.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC));
  });
  const auto log = ce::sim::GetAudioLog(*device_);
  std::vector<ce::sim::SoundOutcome> outcomes;
  for (const auto& e : log.entries) outcomes.push_back(e.outcome);
  using O = ce::sim::SoundOutcome;
  // The entries are in call order, and a refused call has one too. The second click is Stopped
  // because the sound after it starts at the same device time, well inside its 50 ms.
  EXPECT_EQ(outcomes, (std::vector<O>{O::Played, O::Skipped, O::Played, O::Stopped, O::Played}));
  EXPECT_EQ(log.entries[1].deviceMs, 60);
  // A skipped sound gets a log entry but no recorded samples.
  EXPECT_TRUE(log.entries[1].wavFile.empty());
}

TEST_F(SoundTest, SynchronousSoundTakesItsTimeOnTheDeviceClock) {
  RunGuest(*device_, [] {
    const DWORD start = ce::GetTickCount();
    EXPECT_TRUE(ce::PlaySound(u"\\ShellDisk\\Shell\\Volume.wav", nullptr, ce::SND_FILENAME | ce::SND_SYNC));
    // An exact comparison works here because the wait is measured on the device's clock, not the
    // host's.
    EXPECT_EQ(ce::GetTickCount() - start, 100u);
  });
}

TEST_F(SoundTest, MissingAndBrokenFilesFailAndAreLogged) {
  RunGuest(*device_, [] {
    EXPECT_FALSE(ce::PlaySound(u"\\ShellDisk\\Shell\\none.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
    // This file exists but cannot be parsed, so the last error has to differ from that of the
    // missing one.
    EXPECT_FALSE(ce::PlaySound(u"\\ShellDisk\\Shell\\cut.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_DATA);
  });
  const auto log = ce::sim::GetAudioLog(*device_);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].outcome, ce::sim::SoundOutcome::Failed);
  EXPECT_EQ(log.entries[1].outcome, ce::sim::SoundOutcome::Failed);
}

TEST_F(SoundTest, FullLogDropsTheOldestEntriesAndSaysSo) {
  ce::sim::SetAudioLogCapacity(*device_, 2);
  RunGuest(*device_, [] {
    // Played synchronously, so that each sound ends before the next one starts and none is logged
    // as stopped.
    for (int i = 0; i < 3; ++i)
      ce::PlaySound(u"\\ShellDisk\\Shell\\click.wav", nullptr, ce::SND_FILENAME | ce::SND_SYNC);
  });
  const auto log = ce::sim::GetAudioLog(*device_);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.dropped, 1u);
  // Numbers are not handed out again: with room for two, sounds 2 and 3 remain under their own
  // numbers. The recording of sound 1 goes with its entry, and the text log keeps a line about the
  // drop.
  EXPECT_EQ(log.entries[0].number, 2u);
  EXPECT_FALSE(std::filesystem::exists(device_->Root() / "audio" / "000001.wav"));
  const auto text = ReadHostFile(device_->Root() / "audio" / "audio.log");
  EXPECT_NE(std::string(text.begin(), text.end()).find("dropped entry #1"), std::string::npos);
}

TEST_F(SoundTest, VolumeOfDeviceZeroAndTheRegistryReRead) {
  RunGuest(*device_, [] {
    DWORD volume = 0;
    EXPECT_EQ(ce::waveOutGetVolume(0, &volume), ce::MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    EXPECT_EQ(ce::waveOutSetVolume(1, 0), ce::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(ce::waveOutGetVolume(0, nullptr), ce::MMSYSERR_INVALPARAM);
    ce::HKEY key;
    ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    // Multiplying by 65537 copies a 16-bit level into both halves: 7 * 6553 = 45871 = 0xB32F gives
    // 0xB32FB32F, the same volume left and right. The unsigned factor matters, as the product is
    // beyond a signed 32-bit int.
    const DWORD step7 = (7 * 6553) * 65537u, tap = 0x10002;
    ce::RegSetValueEx(key, u"Volume", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&step7), 4);
    ce::RegSetValueEx(key, u"Screen", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&tap), 4);
    ce::RegCloseKey(key);
    // The values written to the registry are taken over by this call: the volume shows in
    // waveOutGetVolume, the screen value in the audio state read after the program.
    ce::AudioUpdateFromRegistry();
    EXPECT_EQ(ce::waveOutGetVolume(0, &volume), ce::MMSYSERR_NOERROR);
    EXPECT_EQ(volume, (7u * 6553) * 65537u);
  });
  EXPECT_EQ(ce::sim::GetAudioState(*device_).screenTap, 0x10002u);
}

}  // namespace
