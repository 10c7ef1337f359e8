// ksGetThumbnail end to end: clips made with ffmpeg in each container and codec, against
// ffmpeg's own decode of the chosen picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/miniframe/pixel/yuv_to_rgb565.h"
#include "media/miniframe/tests/thumbnail_fixture.h"

namespace miniframe::test {
namespace {

TEST(ThumbnailTest, Debug) {
  if (!HaveFfmpeg()) GTEST_SKIP();
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("rv20.rm", "-f lavfi -i testsrc2=size=176x144:rate=10 -t 1 -an -c:v rv20"));
  Thumbnail t;
  EXPECT_NE(d.Get("rv20.rm", 0, 0, 0, 0, &t), 0u);
}

}  // namespace
}  // namespace miniframe::test
