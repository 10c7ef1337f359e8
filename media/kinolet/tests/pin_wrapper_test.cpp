// The pin wrapper's format questions on each format block, and the type tests.
#include <gtest/gtest.h>

#include "media/kinolet/engine/pin_wrapper.h"
#include "platform/src/media/filter_base.h"

namespace kinolet {
namespace {

// Builds a filter whose single output pin offers one media type, then checks what CPinWrapper
// reads from that type. Video() fills the format block for the video rows and PcmType() the audio
// row. Each table row gets a fresh filter and wrapper, and the pin is never connected, so the
// answers come from the offered type alone.
class OneTypeFilter final : public ce::media::BaseFilter {
 public:
  explicit OneTypeFilter(const ce::media::MediaType& type) : BaseFilter(ce::CLSID{}) {
    pin = &AddPin(ce::PINDIR_OUTPUT, u"Out", {type});
  }
  ce::media::BasePin* pin = nullptr;

 private:
  // Private, so a test can't put the filter on the stack or delete it; it is made with new and let
  // go with Release().
  ~OneTypeFilter() override = default;
};

ce::media::MediaType Video(const ce::GUID& format, int w, int h) {
  // These two formats begin with the longer VIDEOINFOHEADER2, where bmiHeader sits at a different
  // offset than in VIDEOINFOHEADER.
  if (format == ce::FORMAT_VideoInfo2 || format == ce::FORMAT_MPEG2Video) {
    ce::VIDEOINFOHEADER2 v{};
    // In 100 ns units: 333'667 is about 33.37 ms, or 29.97 frames a second.
    v.AvgTimePerFrame = 333'667;
    v.bmiHeader.biWidth = w;
    v.bmiHeader.biHeight = h;
    return ce::media::MediaType(ce::MEDIATYPE_Video, ce::MEDIASUBTYPE_I420, format, &v, sizeof v);
  }
  ce::VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = 400'000;
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = h;
  return ce::media::MediaType(ce::MEDIATYPE_Video, ce::MEDIASUBTYPE_I420, format, &v, sizeof v);
}

TEST(PinWrapperTest, FormatQueriesReadTheirOwnFormatBlocks) {
  const struct {
    const char* name;
    ce::media::MediaType type;
    // Zero marks a question the format doesn't answer. The MPEG rows expect frameTime 0 although
    // Video() fills AvgTimePerFrame for them too.
    int32_t width, height, frameTime, rate, channels, bits;
  } cases[] = {
      {"VideoInfo", Video(ce::FORMAT_VideoInfo, 320, 240), 320, 240, 400'000, 0, 0, 0},
      {"MPEGVideo", Video(ce::FORMAT_MPEGVideo, 352, 288), 352, 288, 0, 0, 0, 0},
      {"VideoInfo2", Video(ce::FORMAT_VideoInfo2, 640, 360), 640, 360, 333'667, 0, 0, 0},
      {"MPEG2Video", Video(ce::FORMAT_MPEG2Video, 720, 576), 720, 576, 0, 0, 0, 0},
      {"WaveFormatEx", ce::media::PcmType(22050, 1), 0, 0, 0, 22050, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* filter = new OneTypeFilter(c.type);
    filter->pin->AddRef();
    CPinWrapper pin(nullptr, filter->pin);
    int32_t w = 0, h = 0;
    EXPECT_EQ(pin.GetVideoSize(w, h), c.width != 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(pin.GetFrameTime(), c.frameTime);
    EXPECT_EQ(pin.GetSampleRate(), c.rate);
    EXPECT_EQ(pin.GetChannels(), c.channels);
    EXPECT_EQ(pin.GetBitsPerSample(), c.bits);
    EXPECT_EQ(pin.GetRate(), 1.0);
    EXPECT_FALSE(pin.IsInput());
    EXPECT_FALSE(pin.IsConnected());
    EXPECT_EQ(pin.HasMediaType(0, ce::MEDIATYPE_Video), c.width != 0);
    EXPECT_EQ(pin.HasMediaType(0, ce::MEDIATYPE_Audio), c.width == 0);
    EXPECT_EQ(pin.HasMediaType(2, c.type.Get().formattype), true);
    // Selector 3 must refuse the same GUID that selector 2 just matched.
    EXPECT_FALSE(pin.HasMediaType(3, c.type.Get().formattype));
    filter->Release();
  }
}

}  // namespace
}  // namespace kinolet
