// The settings screen's equalizer heard through the engine: a slider move while a tone plays
// changes its level in the audio log, and Cancel brings the stored gains back.
#include <gtest/gtest.h>

#include <cmath>

#include "media/kinolet/screens/equalizer_page.h"
#include "media/kinolet/tests/engine_test_support.h"

namespace kinolet::equalizer_heard_test {
namespace {

using test::EngineDevice;
using test::RecordingListener;
using test::WaitForCode;

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(std::max<size_t>(1, std::min(to, s.size()) - from)));
}

class EqualizerHeardTest : public ::testing::Test {
 protected:
  std::vector<int16_t> Play(const std::function<void()>& whilePlaying) {
    dev_.Run([&] {
      CPlayerEngine engine;
      RecordingListener listener;
      engine.AddListener(&listener);
      ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\tone.mp3"));
      if (whilePlaying) whilePlaying();
      ASSERT_TRUE(engine.Run());
      EXPECT_TRUE(WaitForCode(engine, listener, kNotifyMediaComplete, 10000));
      engine.RemoveListener(&listener);
    });
    return dev_.LoggedSamples();
  }
  EngineDevice dev_;
};

TEST_F(EqualizerHeardTest, SliderMoveChangesTheToneAndCancelRestoresIt) {
  dev_.SongClip("tone.mp3", 2, "sine=frequency=1000");
  const size_t from = 44100, to = 44100 * 3;
  const double flat = Rms(Play({}), from, to);
  ASSERT_GT(flat, 100.0);
  // The 1 kHz slider to position 8 (+12) on the screen's audio page.
  const double raised = Rms(Play([] { CEqualizerPage().MoveSlider(5, 8); }), from, to);
  EXPECT_NEAR(20 * std::log10(raised / flat), 12.0, 0.5);
  // Moved again, then Cancel: the stored (flat) gains are back.
  const double restored = Rms(Play([] {
                                CEqualizerPage page;
                                page.MoveSlider(5, 8);
                                page.Restore();
                              }),
                              from, to);
  EXPECT_NEAR(20 * std::log10(restored / flat), 0.0, 0.5);
}

}  // namespace
}  // namespace kinolet::equalizer_heard_test
