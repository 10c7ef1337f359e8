// The skinned controls' tables: button frames, slider geometry, volume levels, battery frames,
// the input panel binding and the item edit box's end of editing.
#include <gtest/gtest.h>

#include <vector>

#include "ce/audio.h"
#include "ce/power.h"
#include "ce/sim/coredll.h"
#include "ce/sim/power.h"
#include "ce/sim/window_tools.h"
#include "ce/sip.h"
#include "media/kinolet/skin/battery_frame.h"
#include "media/kinolet/skin/button_face.h"
#include "media/kinolet/skin/item_edit.h"
#include "media/kinolet/skin/sip_panel.h"
#include "media/kinolet/skin/slider_geometry.h"
#include "media/kinolet/skin/volume_levels.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

// Disabled wins over pressed and checked. Six frames have separate pictures for checked, 4, and
// checked while pressed, 5; four frames show 2 for both. A strip too short for the wanted frame
// gives its last one: checked and pressed on five frames wants 5 and gets 4, and disabled on two
// frames wants 3 and gets 1.
TEST(ButtonFace, FramesForFourSixAndShortStrips) {
  struct Case {
    int32_t frames;
    ButtonFaceState state;
    int32_t frame;
  };
  const ButtonFaceState normal{}, pressed{false, true, false}, checked{false, false, true},
      checkedPressed{false, true, true}, disabled{true, false, false}, disabledChecked{true, true, true};
  const std::vector<Case> cases = {
      {4, normal, 0},         {4, pressed, 2},         {4, checked, 2}, {4, checkedPressed, 2}, {4, disabled, 3},
      {6, normal, 0},         {6, pressed, 2},         {6, checked, 4}, {6, checkedPressed, 5}, {6, disabled, 3},
      {5, checkedPressed, 4}, {6, disabledChecked, 3}, {2, pressed, 1}, {2, disabled, 1},       {1, pressed, 0},
      {1, disabled, 0},       {3, disabled, 2},        {3, checked, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonFrameFor(c.frames, c.state), c.frame)
        << c.frames << " frames, disabled " << c.state.disabled << " pressed " << c.state.pressed << " checked "
        << c.state.checked;
  }
  EXPECT_EQ(ImageStaticPressedFrame(4), 2);
  EXPECT_EQ(ImageStaticPressedFrame(2), 1);
}

TEST(SliderGeometry, ThumbPlacesAndStylusPositions) {
  // A vertical fill-mode slider with range 2 and page 1: a thumb a third of the channel long.
  ImageSliderShape fill{true, true, 1, 90, 90, 90};
  // Range 2 with page 1 counts as 2 / 1 + 1 = 3 pages, so the thumb is 90 / 3 = 30 long and the
  // last position starts it at 90 - 30 = 60.
  EXPECT_EQ(ImageSliderThumb(fill, 0, 2).length, 30);
  EXPECT_EQ(ImageSliderThumb(fill, 2, 2).start, 60);
  EXPECT_EQ(ImageSliderThumb(fill, 0, 0).length, 90);  // nothing to scroll: the whole channel
  // Fill mode with a page of 10 over 100 units: a fifth of the channel; 25 units: 3 pages.
  ImageSliderShape paged{false, true, 10, 200, 200, 200};
  // By the same count there would be 11 pages and a thumb of 18, but a fifth of 200 is expected.
  // The start of 100 is half of the whole channel, not of the 160 that the thumb leaves free,
  // which would give 80.
  EXPECT_EQ(ImageSliderThumb(paged, 50, 100).length, 40);
  EXPECT_EQ(ImageSliderThumb(paged, 50, 100).start, 100);
  EXPECT_EQ(ImageSliderThumb(paged, 0, 25).length, 66);
  // Normal mode: the thumb travels over the client length less its own.
  ImageSliderShape normal{false, false, 1, 120, 120, 20};
  EXPECT_EQ(ImageSliderThumb(normal, 10, 10).start, 100);
  EXPECT_EQ(ImageSliderThumb(normal, 5, 0).start, 0);
  // The thumb covers 100 to 120, and a touch 2 units outside either end still counts.
  EXPECT_TRUE(ImageSliderHitsThumb({100, 20}, 98));
  EXPECT_FALSE(ImageSliderHitsThumb({100, 20}, 97));
  EXPECT_TRUE(ImageSliderHitsThumb({100, 20}, 122));

  // A tap away from the thumb: rounded, and clamped to the channel.
  EXPECT_EQ(ImageSliderPosFromPoint(10, 120, 60), 5);
  EXPECT_EQ(ImageSliderPosFromPoint(10, 120, 66), 6);  // 5.5 rounds up
  EXPECT_EQ(ImageSliderPosFromPoint(10, 120, -30), 0);
  EXPECT_EQ(ImageSliderPosFromPoint(10, 120, 500), 10);
  // The stylus moved 70 - 50 = 20 of 100 units, which is 2 of 10 positions, added to the 4 where
  // the drag began.
  EXPECT_EQ(ImageSliderDragPos(4, 10, 100, 70, 50), 6);
  EXPECT_EQ(ImageSliderClamp(12, 0, 10, false, 1), 10);
  // With the flag set, the page comes off the upper limit: 10 - 3 = 7.
  EXPECT_EQ(ImageSliderClamp(12, 0, 10, true, 3), 7);
  EXPECT_EQ(ImageSliderClamp(-1, 0, 10, true, 3), 0);

  // The seek bar: bar 220, thumb 20; x clamped to [10, 210].
  EXPECT_EQ(WndSliderThumbX(50, 0, 100, 220, 20), 100);
  // WndSliderThumbX gives the thumb's left edge, while x here is its centre, so half the thumb
  // comes off first: (110 - 10) * 100 / 200 = 50.
  EXPECT_EQ(WndSliderPosFromX(110, 0, 100, 220, 20), 50);
  EXPECT_EQ(WndSliderPosFromX(0, 0, 100, 220, 20), 0);
  EXPECT_EQ(WndSliderPosFromX(300, 0, 100, 220, 20), 100);
  EXPECT_EQ(WndSliderThumbX(50, 0, 0, 220, 20), 0);  // range 0..0: the thumb stays home
  EXPECT_EQ(WndSliderPosFromX(150, 0, 0, 220, 20), 0);
}

class VolumeTest : public ::testing::Test {
 protected:
  // Static, so that the captureless lambdas passed to dev_.Run can call it. The result packs both
  // channels, left in the low word and right in the high one.
  static uint32_t Device() {
    ce::DWORD v = 0;
    ce::waveOutGetVolume(0, &v);
    return v;
  }
  PlayerDevice dev_;
};

TEST_F(VolumeTest, LevelsWithoutFileStepsClampAndStoreTheValue) {
  dev_.Run([] {
    ce::waveOutSetVolume(0, 0x40004000);
    VolumeShared shared;
    CVolumeLevels volume(shared);
    // No such file was written, so the levels are even steps, i * 65535 / 8 rounded down for i
    // from 0 to 8: a count of 8 gives nine levels.
    volume.SetLayout(8, u"\\ShellDisk\\VideoPlayer\\Skin\\AudioVolume.txt");
    ASSERT_EQ(volume.Levels().size(), 9u);
    const std::vector<uint16_t> expected = {0, 8191, 16383, 24575, 32767, 40959, 49151, 57343, 65535};
    EXPECT_EQ(volume.Levels(), expected);
    // 0x4000 is 16384, one above level 2, so the search goes on to level 3. The step up then sets
    // level 4, which is 32767 or 0x7FFF, in both channels.
    EXPECT_EQ(volume.Index(), 3);  // first level at least 0x4000
    volume.Step(true);
    EXPECT_EQ(Device(), 0x7FFF7FFFu);
    uint32_t stored = 0;
    ASSERT_TRUE(test::ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", stored));
    EXPECT_EQ(stored, 0x7FFF7FFFu);
    // Four steps lead from 4 to 8, and the two left over must change nothing. The ten steps down
    // overshoot by two in the same way.
    for (int i = 0; i < 6; ++i) volume.Step(true);
    EXPECT_EQ(volume.Index(), 8);
    EXPECT_TRUE(volume.IsAtMax());
    EXPECT_EQ(Device(), 0xFFFFFFFFu);
    for (int i = 0; i < 10; ++i) volume.Step(false);
    EXPECT_EQ(volume.Index(), 0);
    EXPECT_TRUE(volume.IsAtMin());
    EXPECT_TRUE(volume.IsSilent());
    EXPECT_EQ(Device(), 0u);
  });
}

TEST_F(VolumeTest, BalanceIsKeptAndMuteReturnsToTheVolumeBefore) {
  dev_.Run([] {
    ce::waveOutSetVolume(0, 0x40008000);  // left 0x8000, right 0x4000
    VolumeShared shared;
    CVolumeLevels volume(shared);
    volume.SetLayout(8, nullptr);
    EXPECT_EQ(volume.GetVolume(), 0x8000);
    EXPECT_EQ(volume.Index(), 5);
    volume.Step(true);
    EXPECT_EQ(volume.Index(), 6);
    // The right channel began at half the left and keeps that share: level 6 is 49151, so the
    // right one gets 24575.
    EXPECT_EQ(Device(), (49151u / 2) << 16 | 49151u);
    volume.SetVolume(65535);
    EXPECT_EQ(Device(), 32767u << 16 | 65535u);
    EXPECT_TRUE(volume.Mute(true));
    EXPECT_EQ(Device(), 0u);
    EXPECT_FALSE(volume.IsSilent());  // muting keeps the last set volume
    EXPECT_TRUE(volume.Mute(false));
    EXPECT_EQ(Device(), 32767u << 16 | 65535u);
  });
}

TEST_F(VolumeTest, LevelFileIsUsedWholeOrNotAtAll) {
  dev_.Write("ShellDisk/VideoPlayer/Skin/Full.txt", "0\r\n100\r\n2000\r\n65535\r\n");
  dev_.Write("ShellDisk/VideoPlayer/Skin/Short.txt", "0\r\n100\r\n2000\r\n");
  dev_.Run([] {
    ce::waveOutSetVolume(0, 0x00640064);
    VolumeShared shared;
    CVolumeLevels volume(shared);
    volume.SetLayout(3, u"\\ShellDisk\\VideoPlayer\\Skin\\Full.txt");
    EXPECT_EQ(volume.Levels(), (std::vector<uint16_t>{0, 100, 2000, 65535}));
    EXPECT_EQ(volume.Index(), 1);
    // A count of 3 needs 3 + 1 = 4 lines. This file has three, so its values are all dropped for
    // even thirds, 65535 / 3 = 21845 apart.
    volume.SetLayout(3, u"\\ShellDisk\\VideoPlayer\\Skin\\Short.txt");
    EXPECT_EQ(volume.Levels(), (std::vector<uint16_t>{0, 21845, 43690, 65535}));
    // A count out of reason is bounded: the table stays small and still spans the range.
    volume.SetLayout(2000000000, nullptr);
    EXPECT_EQ(volume.Count(), CVolumeLevels::kMaxLevels);
    EXPECT_EQ(volume.Levels().size(), static_cast<size_t>(CVolumeLevels::kMaxLevels) + 1);
    EXPECT_EQ(volume.Levels().back(), 65535);
    // Fewer than one level: no table, steps change nothing.
    volume.SetLayout(0, nullptr);
    EXPECT_TRUE(volume.Levels().empty());
    volume.Step(true);
    // The device still holds the value from the start, so the SetLayout calls did not write to it
    // either.
    EXPECT_EQ(Device(), 0x00640064u);
  });
  EXPECT_EQ(VolumeHidePeriod(0), 2000);
  EXPECT_EQ(VolumeHidePeriod(-5), 2000);
  EXPECT_EQ(VolumeHidePeriod(700), 700);
}

TEST(BatteryFrame, FramesForFourAndSevenFrameStrips) {
  struct Case {
    PowerReading r;
    int32_t four;
    int32_t seven;
    bool fourHidden;
  };
  // The first field of a reading is its source, the last its percent. With source 2, a 1 in the
  // second field gives frame 6 of seven; with source 1 that field is passed over, as {1, 1, 1, 50}
  // shows, and an 8 in the third field does it. A four-frame strip has no such frame, so it gets
  // -1 and is hidden. The other -1 rows stay visible, so -1 alone does not mean hidden.
  const std::vector<Case> cases = {
      {{2, 0, 1, 75}, 3, 4, false},   {{2, 0, 2, 8}, -1, -1, false}, {{2, 1, 1, 75}, -1, 6, true},
      {{2, 0, 4, 50}, -1, -1, false}, {{2, 0, 1, 31}, 2, 2, false},  {{2, 0, 1, 11}, 1, 1, false},
      {{2, 0, 1, 81}, 3, 5, false},   {{1, 0, 8, 50}, -1, 6, true},  {{1, 1, 1, 50}, 2, 3, false},
      {{0, 0, 1, 90}, -1, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatteryFrame(4, c.r), c.four) << int(c.r.source) << " " << int(c.r.percent);
    EXPECT_EQ(BatteryFrame(7, c.r), c.seven) << int(c.r.source) << " " << int(c.r.percent);
    EXPECT_EQ(BatteryIndicatorHidden(4, c.r), c.fourHidden);
    EXPECT_FALSE(BatteryIndicatorHidden(7, c.r));
  }
}

// Variant 0 exports both calls, variant 1 just the older one, variant 2 neither, so the source
// read back is 2, 1 or 0, that is 2 - variant. A new device per pass keeps one set of exports from
// reaching the next.
TEST(BatteryFrame, ReaderFallsBackToTheOlderCallAndToNothing) {
  for (int variant = 0; variant < 3; ++variant) {
    PlayerDevice dev;
    ce::sim::CoreDllExports exports;
    exports.powerStatusEx2 = variant == 0;
    exports.powerStatusEx = variant != 2;
    ASSERT_TRUE(ce::sim::InstallCoreDll(dev.device(), exports));
    ce::sim::SetBatteryScript(dev.device(), {{0, 0, 75, false, {}}});
    dev.Run([variant] {
      CPowerStatusReader reader;
      const PowerReading r = reader.Read();
      EXPECT_EQ(r.source, 2 - variant);
      if (variant < 2) {
        EXPECT_EQ(r.percent, 75);
        EXPECT_EQ(BatteryFrame(4, r), 3);
      }
    });
  }
}

TEST(SipPanel, ShowsThroughTheBoundCallOrFails) {
  PlayerDevice with;
  ASSERT_TRUE(ce::sim::InstallCoreDll(with.device()));
  with.Run([] {
    CSipPanel sip;
    EXPECT_TRUE(sip.Show(true));
  });
  EXPECT_TRUE(ce::sim::SipPanelShown(with.device()));
  PlayerDevice without;
  ce::sim::CoreDllExports exports;
  exports.sipShowIm = false;
  ASSERT_TRUE(ce::sim::InstallCoreDll(without.device(), exports));
  without.Run([] {
    CSipPanel sip;
    EXPECT_FALSE(sip.Show(true));
  });
  EXPECT_FALSE(ce::sim::SipPanelShown(without.device()));
  EXPECT_EQ(ce::sim::SipPanelChanges(without.device()), 0);
}

// Notes the code, then passes the call on and returns the base class's result, so listening does
// not alter the notification.
struct EditLog : CListener {
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
    codes.push_back(code);
    return CListener::OnNotify(code, sender, value);
  }
  std::vector<int32_t> codes;
};

// Hiding the box also takes the focus from it, so Enter could report the end twice and Escape
// could report it at all. The exact comparisons of the log rule out both.
TEST(ItemEdit, EnterEndsOnceAndEscapeOnlyHides) {
  PlayerDevice dev;
  dev.Run([] {
    mfc::CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"grid", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 200, 100}, nullptr, 0));
    CItemEdit edit;
    ASSERT_TRUE(edit.Create(&parent));
    EditLog log;
    edit.AddListener(&log);
    edit.ShowWindow(ce::SW_SHOW);
    EXPECT_EQ(ce::GetFocus(), edit.m_hWnd);
    ce::SendMessage(edit.m_hWnd, ce::WM_CHAR, ce::VK_RETURN, 0);
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyEditFocusLost});
    EXPECT_FALSE(edit.IsWindowVisible());

    log.codes.clear();
    edit.ShowWindow(ce::SW_SHOW);
    ce::SendMessage(edit.m_hWnd, ce::WM_CHAR, ce::VK_ESCAPE, 0);
    EXPECT_TRUE(log.codes.empty());
    EXPECT_FALSE(edit.IsWindowVisible());

    // The focus going elsewhere ends the edit once.
    edit.ShowWindow(ce::SW_SHOW);
    ce::SetFocus(parent.m_hWnd);
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyEditFocusLost});
    EXPECT_FALSE(edit.IsWindowVisible());
    // The log is declared after the box and destroyed before it, so it must be taken off the list
    // first or the box would keep a dangling pointer.
    edit.RemoveListener(&log);
  });
}

TEST(ItemEdit, TypingReplacesTheShownNameAndATapPutsTheCaret) {
  PlayerDevice dev;
  ce::sim::DeviceInput input(dev.device());
  dev.Run([&] {
    mfc::CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"grid", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 200, 100}, nullptr, 0));
    CItemEdit edit;
    ASSERT_TRUE(edit.Create(&parent));
    edit.SetWindowPos(ce::HWND{}, 10, 10, 180, 24, ce::SWP_NOZORDER);
    edit.SetWindowText(u"Holiday");
    edit.ShowWindow(ce::SW_SHOW);  // the whole name selected
    test::Pump(50);
    const auto keys = [&](std::initializer_list<ce::BYTE> vks) {
      // The keys go in through the device's input, and the box lives on this thread, so its
      // messages must be pumped after each key for the text to change.
      for (const ce::BYTE vk : vks) {
        input.PressKey(vk);
        test::Pump(50);
      }
    };
    const auto text = [&] {
      mfc::CString t;
      edit.GetWindowText(t);
      return std::u16string(t.GetString());
    };
    keys({ce::BYTE{'S'}, ce::BYTE{'E'}, ce::BYTE{'A'}});
    EXPECT_EQ(text(), u"sea") << "the new name in place of the old";
    // A tap on the left half of the box's first letter puts the caret before it.
    ce::RECT box{};
    edit.GetWindowRect(&box);
    ce::HDC dc = ce::GetDC(edit.m_hWnd);
    ce::SIZE whole{};
    ce::GetTextExtentPoint32(dc, u"sea", 3, &whole);
    ce::ReleaseDC(edit.m_hWnd, dc);
    // The text is centred in the box less 3 units at each side. If the box is 180 wide and the
    // text 24, the first letter starts 3 + (180 - 6 - 24) / 2 = 78 from the left. The measured
    // text must match the keys typed above.
    const ce::LONG first = box.left + 3 + (box.right - box.left - 6 - whole.cx) / 2;  // centred
    input.Tap(ce::POINT{first + 1, (box.top + box.bottom) / 2});
    test::Pump(100);
    // D goes in at the tapped place, before the s; End then moves the caret behind the text, so Y
    // comes last.
    keys({ce::BYTE{'D'}, ce::BYTE{ce::VK_END}, ce::BYTE{'Y'}});
    EXPECT_EQ(text(), u"dseay");
  });
}

}  // namespace
}  // namespace kinolet
