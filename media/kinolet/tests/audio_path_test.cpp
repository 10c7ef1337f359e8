// Sound through the engine: an audio-only file through the equalizer into the audio log,
// sample-exact against ffmpeg's decode when flat, a band raising its tone, the settings read
// again when "EQSettingsChanged" is set, and the band levels.
#include <gtest/gtest.h>

#include <cmath>

#include "ce/registry.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/tests/engine_test_support.h"

namespace kinolet {
namespace {

using test::EngineDevice;
using test::RecordingListener;
using test::WaitForCode;

std::vector<int16_t> FfmpegDecode(const std::string& host) {
  const std::string pcm = test::Shell("ffmpeg -v error -i '" + host + "' -f s16le -acodec pcm_s16le -ar 44100 -ac 2 -");
  std::vector<int16_t> out(pcm.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | static_cast<uint8_t>(pcm[2 * i + 1]) << 8);
  }
  return out;
}

// On a guest thread: the equalizer record with one band's gain, and the change signalled.
void StoreGain(int band, int32_t gain) {
  uint8_t record[52] = {1};
  const auto g = static_cast<uint32_t>(gain);
  for (int i = 0; i < 4; ++i) record[8 + 4 * band + i] = static_cast<uint8_t>(g >> (8 * i));
  ce::HKEY key{};
  ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, reinterpret_cast<ce::LPCWSTR>(u"Software\\Equalizer"), 0, nullptr,
                               0, 0, nullptr, &key, nullptr),
            0);
  ce::RegSetValueEx(key, reinterpret_cast<ce::LPCWSTR>(u"EQSettings"), 0, ce::REG_BINARY, record, sizeof record);
  ce::RegCloseKey(key);
  const ce::HANDLE changed =
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, reinterpret_cast<ce::LPCWSTR>(u"EQSettingsChanged"));
  ce::SetEvent(changed);
  ce::CloseHandle(changed);
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(std::max<size_t>(1, std::min(to, s.size()) - from)));
}

class AudioPathTest : public ::testing::Test {
 protected:
  // Plays the song to its end; `before` runs once it is open. The samples logged.
  std::vector<int16_t> Play(const std::function<void(CPlayerEngine&)>& before = {}) {
    dev_.Run([&] {
      CPlayerEngine engine;
      RecordingListener listener;
      engine.AddListener(&listener);
      ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\song.mp3"));
      ASSERT_NE(engine.GetEqualizerFilter(), nullptr);
      if (before) before(engine);
      ASSERT_TRUE(engine.Run());
      EXPECT_TRUE(WaitForCode(engine, listener, kNotifyMediaComplete, 10000));
      engine.RemoveListener(&listener);
    });
    return dev_.LoggedSamples();
  }

  EngineDevice dev_;
};

TEST_F(AudioPathTest, FlatEqualizerIsSampleExactAgainstFfmpeg) {
  const std::string host = dev_.SongClip("song.mp3", 2);
  const std::vector<int16_t> reference = FfmpegDecode(host);
  ASSERT_GT(reference.size(), 44100u * 2);
  EXPECT_EQ(Play(), reference);
}

TEST_F(AudioPathTest, GainOfABandRaisesItsToneAndIsReadAgainOnTheEvent) {
  dev_.SongClip("song.mp3", 2, "sine=frequency=1000");
  const std::vector<int16_t> flat = Play();
  const size_t from = 44100, to = 44100 * 3;  // the middle second, both channels
  const double flatRms = Rms(flat, from, to);
  ASSERT_GT(flatRms, 100.0);
  struct Case {
    int band;
    int32_t gain;
    double expectDb;
  };
  for (const Case c : {Case{5, 12, 12.0}, Case{0, 12, 0.0}, Case{5, -6, -6.0}}) {
    SCOPED_TRACE(c.band * 100 + c.gain);
    // Stored after the equalizer has read its settings: only the event makes it read them again.
    const std::vector<int16_t> shaped = Play([&](CPlayerEngine&) { StoreGain(c.band, c.gain); });
    const double db = 20 * std::log10(Rms(shaped, from, to) / flatRms);
    EXPECT_NEAR(db, c.expectDb, 0.5);
  }
}

TEST_F(AudioPathTest, BandLevelsFollowTheToneAndValuesSetABand) {
  dev_.SongClip("song.mp3", 2, "sine=frequency=1000");
  ks::IKsEqualizer* eq = nullptr;
  std::array<ce::LONG, 10> levels{};
  Play([&](CPlayerEngine& engine) {
    EXPECT_TRUE(engine.GetEqualizerFilter()->SetValues(5, 3));
    EXPECT_FALSE(engine.GetEqualizerFilter()->SetValues(10, 3));
    ASSERT_EQ(
        engine.GetEqualizerFilter()->GetFilter()->QueryInterface(ks::IID_IKsEqualizer, reinterpret_cast<void**>(&eq)),
        ce::S_OK);
  });
  dev_.Run([&] {
    ASSERT_EQ(eq->GetBandLevels(levels.data()), ce::S_OK);
    eq->Release();
  });
  const auto loudest = std::max_element(levels.begin(), levels.end()) - levels.begin();
  EXPECT_EQ(loudest, 5);
  EXPECT_GT(levels[5], 50);
  EXPECT_LT(levels[0], levels[5] - 30);
}

}  // namespace
}  // namespace kinolet
