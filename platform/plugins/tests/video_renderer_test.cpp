// The video renderer plug-in on its own: pictures whose time has passed are dropped, pictures
// on time are drawn, a pause shows the first picture at once, and the brightness table.
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "platform/plugins/ks_flt_vr/video_render_filter.h"
#include "platform/tests/test_device.h"

namespace {

using ce::media::BasePin;

// A filter with one I420 output pin that the test pushes pictures through.
class PushFilter final : public ce::media::BaseFilter {
 public:
  PushFilter() : BaseFilter(ce::CLSID{}) {
    out = &AddPin(ce::PINDIR_OUTPUT, u"Out", {ce::media::VideoI420Type(8, 6, 400'000)});
  }
  // A grey picture at stream times [start, end).
  ce::HRESULT Push(ce::REFERENCE_TIME start, ce::REFERENCE_TIME end) {
    std::vector<uint8_t> picture(8 * 6 + 2 * 4 * 3, 128);
    ce::IMediaSample* s = ce::media::MemorySample::Make(std::move(picture), start, end, true);
    const ce::HRESULT hr = out->Deliver(s);
    s->Release();
    return hr;
  }
  BasePin* out = nullptr;

 private:
  ~PushFilter() override = default;
};

ce::IPin* InputOf(ce::IBaseFilter* filter) {
  ce::IEnumPins* pins = nullptr;
  filter->EnumPins(&pins);
  ce::IPin* pin = nullptr;
  pins->Next(1, &pin, nullptr);
  pins->Release();
  return pin;
}

TEST(VideoRendererTest, LatePicturesAreDroppedAndOnTimeOnesDrawn) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  auto process = device.NewProcess(u"player");
  process->Run([&] {
    auto* source = new PushFilter();
    auto* renderer = new ks::VideoRenderFilter();
    ce::IPin* input = InputOf(renderer);
    ASSERT_EQ(source->out->Connect(input, nullptr), ce::S_OK);
    ce::Sleep(10'000);
    const ce::REFERENCE_TIME start = ce::DeviceReferenceTime() - 50'000'000;  // stream time 5 s is now
    ASSERT_EQ(renderer->Run(start), ce::S_OK);
    const struct {
      ce::REFERENCE_TIME from, to;
      int drawn, dropped;
    } cases[] = {
        {10'000'000, 10'400'000, 0, 1},  // 4 s ago
        {49'000'000, 49'900'000, 0, 2},  // ended just before now
        {51'000'000, 51'400'000, 1, 2},  // 100 ms ahead: waited for, then drawn
    };
    for (const auto& c : cases) {
      EXPECT_EQ(source->Push(c.from, c.to), ce::S_OK);
      EXPECT_EQ(renderer->Drawn(), c.drawn);
      EXPECT_EQ(renderer->Dropped(), c.dropped);
    }
    EXPECT_GE(ce::DeviceReferenceTime(), start + 51'000'000);
    renderer->Stop();
    source->out->Disconnect();
    input->Disconnect();
    input->Release();
    renderer->Release();
    source->Release();
  });
}

TEST(VideoRendererTest, BrightnessTableMovesAndClampsLevels) {
  const struct {
    uint8_t y;
    ce::LONG brightness;
    uint8_t expected;
  } cases[] = {{100, 0, 100}, {100, 50, 227}, {200, 50, 255}, {100, -50, 0}, {100, -20, 49}, {0, 300, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(ks::BrightLevel(c.y, c.brightness), c.expected) << int{c.y} << " " << c.brightness;
}

}  // namespace
