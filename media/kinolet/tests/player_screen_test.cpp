// The player screen's repeat buttons: the cycle through the modes the skin has buttons for, and
// which button shows for a mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/variant/qm7_player_app.h"

namespace kinolet {
namespace {

TEST(PlayerScreenTest, RepeatCyclesThroughTheModesWithButtons) {
  struct Case {
    const char* what;
    std::vector<std::string> nodes;
    std::vector<int32_t> modes;  // after each press, from repeat 2
  } cases[] = {
      {"all three", {"ButtonRepeatOne", "ButtonRepeatList", "ButtonRepeatLoop"}, {4, 1, 2, 4}},
      {"list only", {"ButtonRepeatList"}, {1, 1}},
      {"one and loop", {"ButtonRepeatOne", "ButtonRepeatLoop"}, {4, 2, 4}},
      {"none", {}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PlayerDevice dev;
    ASSERT_TRUE(Kinolet_Install(dev.device()));
    std::string skin;
    for (const std::string& n : c.nodes) skin += "[" + n + "]\r\nImageFile=none.bmp\r\nX=10\r\nY=10\r\n";
    dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", skin.empty() ? std::string("[StaticTime]\r\nX=1\r\n") : skin);
    dev.Run([&] {
      CNowPlayingList queue;
      queue.SetRepeatMode(2);
      CDialogVideoPlayer screen;
      screen.SetNowPlayingList(&queue);
      ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
      for (int32_t want : c.modes) {
        screen.CycleRepeat();
        EXPECT_EQ(queue.GetRepeatMode(), want);
        // One button shows: the mode's, or every present one when the skin lacks it.
        const ce::UINT own = want == 4 ? CDialogVideoPlayer::kIdRepeatOne
                             : want == 1 ? CDialogVideoPlayer::kIdRepeatList
                                         : CDialogVideoPlayer::kIdRepeatLoop;
        const bool hasOwn = screen.Button(own) != nullptr;
        for (ce::UINT id : {CDialogVideoPlayer::kIdRepeatOne, CDialogVideoPlayer::kIdRepeatList,
                            CDialogVideoPlayer::kIdRepeatLoop}) {
          if (CSkinImageButton* b = screen.Button(id)) {
            EXPECT_EQ(b->IsWindowVisible() != 0, !hasOwn || id == own) << id;
          }
        }
      }
      screen.DestroyWindow();
    });
  }
}

}  // namespace
}  // namespace kinolet
