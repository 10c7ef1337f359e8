// The pages on a fake link: the connection page's status line and buttons, the dial pad's
// keys and call-out on the device clock, DTMF pacing, auto-answer, the settings page and the
// dial-up page's profiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ce/sim/cursor.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "bluetooth/phonedeck/bt_dial_list_dlg.h"
#include "bluetooth/phonedeck/tests/phone_fixture.h"

namespace phonedeck_test {
namespace {

using phonedeck::CBtConnectDlg;
using phonedeck::CBtDialDlg;
using phonedeck::PageText;

// Drives the phone program from outside with taps and posted messages, then looks inside it at its
// page objects and at the calls its fake link has logged. A test puts the link's answers into
// state_, starts the phone, posts the menu command that opens a page and waits before the first
// tap. Apart from the dial pad's keys, taps use fixed screen points, so a moved button needs new
// points here. ClearLog marks the moment from which calls count; comparing the whole log also
// proves that nothing else was called.
class PagesTest : public PhoneFixture {
 protected:
  // The screen point of the dial pad's key with this label.
  ce::POINT Key(const std::u16string& label) {
    // Stays at -1 when no label matches, which the check on p.x turns into a failure. The dial
    // page must be open, because the loop reads its pad.
    ce::POINT p{-1, -1};
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      for (int i = 0; i < kDialPadKeys; ++i) {
        const CLumButton& k = m.DialPage()->Pad().Key(i);
        // A match takes the middle of the key's rectangle: left 10 and right 50 give x 30. The
        // loop runs on, so the last of two equal labels would win.
        if (k.GetText().str() == label)
          p = ce::POINT{(k.m_rect.left + k.m_rect.right) / 2, (k.m_rect.top + k.m_rect.bottom) / 2};
      }
    });
    // An expectation and not an assertion: a failing ASSERT_GE returns without a value, which a
    // function returning a point cannot do.
    EXPECT_GE(p.x, 0) << "no key";
    return p;
  }
  // Looks the string up and formats it inside the phone's process, then copies it into a plain
  // string that the test can keep. It enters that process by itself, so tests call it before their
  // own InPhone block and not within it.
  std::u16string Text(const char16_t* name, const char16_t* format) {
    std::u16string out;
    InPhone([&](phonedeck::CBtMenuDlg&) {
      mfc::CString t;
      t.Format(format, PageText(name).GetString());
      out = t.str();
    });
    return out;
  }
};

// Feeds the codes one after another to the same page object, so a row also shows that the row
// before it left nothing behind in the text, the button or the searching state.
TEST_F(PagesTest, ConnectionStatusSetsTheStatusLineAndTheSearchButton) {
  struct Case {
    int t;
    const char16_t* text;  // string-table name, null: empty
    const char16_t* format;
    bool searchEnabled;
  };
  const Case cases[] = {
      {0, u"BT_Disabled", u"%s.", false},
      {1, nullptr, u"", true},
      {2, u"BT_Connecting", u"%s", false},
      {3, u"BT_Paired_List", u"%s", true},
      {997, nullptr, u"", true},
      {998, u"BT_Connecting", u"%s...", false},
      {999, u"BT_Searching", u"%s...", false},
      {1000, u"BT_Paired_List", u"%s", true},
      {1001, nullptr, u"", true},
  };
  StartPhone();
  // Written straight into the fake's state with no event posted, unlike SetState, which also tells
  // the running program about the change.
  state_->hfp = BT_ON_NOT_CONNECTED;
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.t));
    const std::u16string expected = c.text != nullptr ? Text(c.text, c.format) : std::u16string();
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      CBtConnectDlg* page = m.ConnectPage();
      // A failed ASSERT leaves only this lambda. That keeps a null page from being used, while the
      // loop goes on to the next row.
      ASSERT_NE(page, nullptr);
      page->Status(c.t);
      EXPECT_EQ(page->StatusLine().GetText().str(), expected);
      EXPECT_EQ(!page->Button(CBtConnectDlg::kSearch).GetState(LUMCTL_DISABLED), c.searchEnabled);
      EXPECT_EQ(page->Searching(), c.t == 999);
      if (c.t == 1001) {
        EXPECT_EQ(page->Caption().GetText(), PageText(u"CONTACTS_CONNECTION"));
      }
      // Status 999 switches the searching state on. It has to be ended here, or the next row,
      // 1000, would still find Searching() true.
      if (c.t == 999) page->SearchComplete();
    });
  }
  // Connected: the caption names the phone.
  state_->hfp = BT_HFP_CONNECTED;
  // Code 3 again, as in the table, but now with the link connected. The expected name is that of
  // the phone the fixture puts in the trust list.
  InPhone([](phonedeck::CBtMenuDlg& m) {
    m.ConnectPage()->Status(3);
    EXPECT_EQ(m.ConnectPage()->Caption().GetText().str(), u"Anna");
  });
}

TEST_F(PagesTest, ASearchEndsAfterTwoMinutesAtTheLatest) {
  StartPhone();
  state_->hfp = BT_ON_NOT_CONNECTED;
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({438, 66});  // "BTN_SEARCH"
  // Read straight after the tap. Eight frames of 200 ms make one turn of the cursor last 1600 ms.
  const ce::sim::CursorInfo cursor = ce::sim::CurrentCursor(device_);
  EXPECT_TRUE(cursor.shown) << "the wait cursor while searching";
  EXPECT_EQ(cursor.firstBitmap, 140u);
  EXPECT_EQ(cursor.frames, 8);
  EXPECT_EQ(cursor.frameMs, 200);
  Wait(5000);
  EXPECT_EQ(state_->Count("SearchPhone"), 1);
  InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_TRUE(m.ConnectPage()->Searching()); });
  // Together with the 5000 ms above this puts the clock at least 125000 ms after the tap, past the
  // limit of 120000. The check in between shows that the search was still running at 5 seconds, so
  // it is the limit that is tested.
  Wait(120000);
  const std::u16string complete = Text(u"BT_Search_Complete", u"%s.");
  InPhone([&](phonedeck::CBtMenuDlg& m) {
    EXPECT_FALSE(m.ConnectPage()->Searching());
    EXPECT_EQ(m.ConnectPage()->StatusLine().GetText().str(), complete);
  });
  EXPECT_FALSE(ce::sim::CurrentCursor(device_).shown);
}

// Which of the cursor's frame pictures the shot shows centred on `at`: every opaque pixel of
// the picture is there. -1: none.
int ShownFrame(const std::filesystem::path& root, const ce::sim::Image& shot, ce::POINT at) {
  // Frames count from 0 here but the picture files from 1: frame 0 is 1.png and frame 7 is 8.png.
  for (int frame = 0; frame < 8; ++frame) {
    std::string error;
    const auto picture = ce::sim::ReadPng(
        root / "ShellDisk" / "Shell" / "ZOVORad" / "Cursor" / (std::to_string(frame + 1) + ".png"), &error);
    // A picture that cannot be read is passed over; if none can be read, the result is -1, the
    // same as for no cursor.
    if (!picture) continue;
    int64_t opaque = 0, same = 0;
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        // Puts the picture's middle on `at`: a picture 32 wide at x 438 covers the screen columns
        // 422 to 453.
        const int sx = at.x - picture->width / 2 + x, sy = at.y - picture->height / 2 + y;
        // Pixels that are not fully opaque would show the page behind them, and pixels beyond the
        // shot's edge cannot be compared, so neither kind counts.
        if ((picture->At(x, y) >> 24) != 0xFF || sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
        ++opaque;
        same += shot.At(sx, sy) == picture->At(x, y) ? 1 : 0;
      }
    }
    // All counted pixels must match. The minimum of 100 is needed because a picture with no
    // counted pixels would otherwise match as 0 == 0, and a handful could match the page by
    // chance.
    if (opaque > 100 && same == opaque) return frame;
  }
  return -1;
}

TEST_F(PagesTest, TheBusyCursorIsOnTheScreenWhileSearching) {
  StartPhone();
  state_->hfp = BT_ON_NOT_CONNECTED;
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  const ce::POINT search{438, 66};  // "BTN_SEARCH"
  Tap(search);
  const std::filesystem::path root = device_.FileSystemRoot();
  // Taken while the clock is held, so the frame seen here is still the current one when the wait
  // below begins.
  const ce::sim::Image shot = ce::sim::CaptureScreen(device_);
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / "phonedeck_search_cursor.png", shot, &error));
  const int frame = ShownFrame(root, shot, search);
  EXPECT_GE(frame, 0) << "a frame of the busy cursor where the stylus left the screen";
  // One frame's time moves the cursor on by exactly one picture; the remainder by 8 covers the
  // wrap from frame 7 to frame 0.
  Wait(200);
  EXPECT_EQ(ShownFrame(root, ce::sim::CaptureScreen(device_), search), (frame + 1) % 8) << "the next frame";
  Wait(125000);  // the search has ended: the cursor is gone
  EXPECT_EQ(ShownFrame(root, ce::sim::CaptureScreen(device_), search), -1);
}

TEST_F(PagesTest, SearchingWhileConnectedDisconnectsFirstAndDeletingTheConnectedPhoneToo) {
  StartPhone();  // connected (state 3) to the one paired phone
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});  // the paired phone
  // Drops what opening the page and choosing the row may have logged, so that the order checked
  // below belongs to the delete button alone.
  state_->ClearLog();
  Tap({438, 166});  // "BTN_DELETE2"
  Wait(200);
  const auto calls = state_->Calls();
  const auto disconnect = std::find(calls.begin(), calls.end(), "DisconnectPhone");
  const auto remove = std::find(calls.begin(), calls.end(), "DeleteTrustListEntry 0");
  // Must come before the order check: with no delete in the log, `remove` would be the end and any
  // earlier disconnection would pass. The other way round, a missing disconnection gives the end,
  // which is not less than `remove`, so the next check fails as it should.
  ASSERT_NE(remove, calls.end());
  EXPECT_LT(disconnect, remove) << "the connected phone is disconnected before its entry goes";

  state_->ClearLog();
  Tap({438, 66});  // "BTN_SEARCH"
  // Longer than the 2500 ms that the two pauses add up to, so the search has started by the time
  // the log is read.
  Wait(4000);
  const auto dropped = state_->TimesOf("DisconnectPhone");
  const auto searched = state_->TimesOf("SearchPhone");
  ASSERT_EQ(dropped.size(), 1u);
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_GE(searched[0] - dropped[0], 2500) << "500 ms after the disconnection, then 2000 ms";
}

TEST_F(PagesTest, AConnectionThatNeverComesUpIsGivenUpAfterThirtySeconds) {
  StartPhone();
  state_->hfp = BT_ON_NOT_CONNECTED;
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});   // the paired phone's row
  Tap({438, 116});  // "BTN_CONNECT"
  Wait(500);
  // Cleared before the profile button is tapped, since the connection attempt under test begins
  // with that tap.
  state_->ClearLog();
  Tap({240, 85});  // "BTN_PROF_HF"
  // Ten seconds more than the thirty allowed, so both the attempt and the giving up lie behind
  // when the log is read.
  Wait(40000);
  const auto calls = state_->Calls();
  // The address is that of the one phone in the fixture's trust list. Finding it proves that an
  // attempt was really made, without which the missing SetAutoReconnect would mean nothing.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ConnectPhoneAddress 001122334455"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "SetAutoReconnect 1"), calls.end())
      << "no automatic reconnection after a connection that never came up";
  EXPECT_TRUE(Visible(u"Bluetooth Connect")) << "the page stays";
}

// The shell's close and power-off messages, arriving while the connection's progress box runs.
class ClosingDuringAConnection : public PagesTest, public ::testing::WithParamInterface<ce::UINT> {};

// Runs once per message in the list below, each time with a fixture and device of its own.
TEST_P(ClosingDuringAConnection, EndsTheConnectionFirst) {
  StartPhone();
  state_->hfp = BT_ON_NOT_CONNECTED;
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});   // the paired phone's row
  Tap({438, 116});  // "BTN_CONNECT"
  Wait(500);
  Tap({240, 85});  // "BTN_PROF_HF": the progress box runs
  Wait(2000);
  // Posted to the main window, not to the connection page, so the message has to be handled while
  // the progress box is up.
  Post(GetParam());
  Wait(3000);
  ASSERT_TRUE(Phone()) << "the program lives on";
  EXPECT_FALSE(Visible(u"Bluetooth Connect"));
  // A null pointer says more than the hidden window above: the main window no longer holds the
  // page, so the command that follows has to bring up a new one.
  InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_EQ(m.ConnectPage(), nullptr); });
  // The program still answers: the connection page opens again.
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  EXPECT_TRUE(Visible(u"Bluetooth Connect"));
}

INSTANTIATE_TEST_SUITE_P(Messages, ClosingDuringAConnection,
                         ::testing::Values(shell::WM_AP_CLOSE_APP, shell::WM_AP_POWER_OFF));

// Types the keys with the given pauses (ms before each key) on the dial page.
struct KeyCase {
  const char* name;
  // Pairs of pause and key label. The real gap is a little longer than the pause, because Tap adds
  // its own time for the press and the handling.
  std::vector<std::pair<int, std::u16string>> keys;
  std::u16string typed;
  const char* dialled;  // null: the call-out button stays disabled
};

TEST_F(PagesTest, DialPadKeysOnTheDeviceClock) {
  // Quick stars change one character in place: the second makes it a plus, the fourth a w, and the
  // fifth brings the star back. After a gap of 1100 ms a star starts a new character, so star,
  // pause, star, star gives "**" and then "*+". The typed text and the dialled number are listed
  // apart because a comma is shown but not dialled.
  const KeyCase cases[] = {
      {"comma dropped", {{0, u"1"}, {0, u"2"}, {0, u","}, {0, u"3"}}, u"12,3", "123"},
      {"four quick stars", {{0, u"*"}, {200, u"*"}, {200, u"*"}, {200, u"*"}}, u"w", "w"},
      {"five quick stars", {{0, u"*"}, {200, u"*"}, {200, u"*"}, {200, u"*"}, {200, u"*"}}, u"*", "*"},
      {"a pause restarts at plus", {{0, u"*"}, {1100, u"*"}, {200, u"*"}}, u"*+", "*+"},
      {"a digit between stars", {{0, u"*"}, {100, u"5"}, {100, u"*"}}, u"*+", "*+"},
      {"only a dot", {{0, u"."}}, u".", nullptr},
      {"backspace", {{0, u"9"}, {0, u"8"}, {0, u"<-"}}, u"9", "9"},
  };
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    state_->ClearLog();
    // All rows share one dial page, so the number typed by the row before has to go first.
    InPhone([&](phonedeck::CBtMenuDlg& m) { m.Dial().number.clear(); });
    Wait(1100);  // any earlier multi-tap window closes
    for (const auto& [pause, key] : c.keys) {
      if (pause > 0) Wait(static_cast<ce::DWORD>(pause));
      Tap(Key(key));
    }
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      CBtDialDlg* page = m.DialPage();
      EXPECT_EQ(page->State().number, c.typed);
      EXPECT_EQ(page->Typed().GetText().str(), c.typed);
      // The button's state is checked before it is tapped. In the row with no dialled number the
      // tap below still happens, and must then leave the log empty.
      EXPECT_EQ(page->Button(CBtDialDlg::kCallOut).GetState(LUMCTL_DISABLED), c.dialled == nullptr);
    });
    Tap({430, 175});  // "BTN_CALLOUT"
    if (c.dialled != nullptr) {
      // Equality with the whole list means one call, with this number, and no other call to the
      // link.
      EXPECT_EQ(state_->Calls(), std::vector<std::string>{std::string("Dial ") + c.dialled});
    } else {
      EXPECT_TRUE(state_->Calls().empty());
    }
  }
}

TEST_F(PagesTest, KeysInACallGoOutAsTonesAtMostOnePerHundredMilliseconds) {
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  // The state changes after the page has opened, so the same keys that would only type a number
  // now also have to send tones.
  SetState(BT_CALL_ACTIVE);
  state_->ClearLog();
  InPhone([](phonedeck::CBtMenuDlg& m) { m.Dial().number.clear(); });
  // The keys come faster than one per 100 ms, so tones have to wait their turn. The plus is typed
  // but has no tone, which is why five keys give four SendDTMF calls.
  for (const char16_t* k : {u"1", u"+", u"2", u"#", u"3"}) Tap(Key(k));
  InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_EQ(m.Dial().number, u"1+2#3") << "every key is also typed"; });
  // Four tones at least 100 ms apart need 300 ms from first to last, so all are out after this
  // wait.
  Wait(1000);
  EXPECT_EQ(state_->Calls(), (std::vector<std::string>{"SendDTMF 1", "SendDTMF 2", "SendDTMF #", "SendDTMF 3"}));
  const auto times = state_->TimesOf("SendDTMF");
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 100);
}

TEST_F(PagesTest, NumbersThatDoNotFitAreRefusedNotCut) {
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  state_->ClearLog();
  InPhone([](phonedeck::CBtMenuDlg& m) {
    m.DialPage()->DialChosen(mfc::CString(u"01234567890123456789012345678901"));  // 32 digits
  });
  EXPECT_TRUE(state_->Calls().empty());
  // The space is left out and the digits are dialled, so a number with a gap is not refused as the
  // long one is.
  InPhone([](phonedeck::CBtMenuDlg& m) { m.DialPage()->DialChosen(mfc::CString(u"12 3")); });
  EXPECT_EQ(state_->Calls(), std::vector<std::string>{"Dial 123"});
  struct Case {
    std::u16string value;
    const char* dialled;
  };
  // The limit from both sides on this second way in: 19 digits are dialled whole, 20 are refused.
  // An empty value dials nothing.
  const Case cases[] = {
      {u"0123456789012345678", "0123456789012345678"}, {u"01234567890123456789", nullptr}, {u"", nullptr}};
  for (const Case& c : cases) {
    state_->ClearLog();
    // Plays another program that asks for a call: the number goes into the registry first and the
    // named event is set afterwards, because the phone may read the value as soon as it wakes.
    tester_->Run([&] {
      ce::HKEY key;
      ce::DWORD d = 0;
      ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, &d);
      // The size is in bytes and includes the terminating null: 19 digits give (19 + 1) * 2 = 40,
      // the empty string 2.
      ce::RegSetValueEx(key, u"EventHandsfreeCallout", 0, ce::REG_SZ,
                        reinterpret_cast<const ce::BYTE*>(c.value.c_str()),
                        static_cast<ce::DWORD>((c.value.size() + 1) * 2));
      ce::RegCloseKey(key);
      // Creating an event under a name that exists opens that same event, so this signal reaches a
      // program waiting on it.
      const ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventHandsfreeCallout");
      ce::SetEvent(event);
      ce::CloseHandle(event);
    });
    Wait(200);
    if (c.dialled != nullptr) {
      EXPECT_EQ(state_->Calls(), std::vector<std::string>{std::string("Dial ") + c.dialled});
    } else {
      EXPECT_TRUE(state_->Calls().empty()) << c.value.size() << " characters";
      // A refused number must not be left in the dial state either, neither whole nor cut short.
      InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_TRUE(m.Dial().number.empty()); });
    }
  }
}

TEST_F(PagesTest, AutoAnswerAfterTheDelayUnlessRejected) {
  // Set before the phone starts, so the program has these settings from its first read.
  state_->settings.autoAnswer = 1;
  state_->settings.autoAnswerTime = 3;
  StartPhone();
  // Untouched: answered after 3000 ms.
  state_->ClearLog();
  int64_t rang = 0;
  // The device's own tick count, taken just before the ring, so that it can be compared with the
  // times in the fake's log.
  tester_->Run([&] { rang = ce::GetTickCount(); });
  SetState(BT_INCOMING_RING);
  Wait(4000);
  auto answered = state_->TimesOf("AnswerPhone");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_NEAR(static_cast<double>(answered[0] - rang), 3000.0, 150.0);
  SetState(BT_CALL_ACTIVE);
  EXPECT_FALSE(Visible(u"Bluetooth IncomingCall"));
  // Ends the first call, so that the next ring is a new incoming call with a delay of its own.
  SetState(BT_HFP_CONNECTED);
  // A reject within the delay cancels the automatic answer.
  state_->ClearLog();
  SetState(BT_INCOMING_RING);
  Wait(1000);
  Tap({340, 220});  // "BTN_HANG_DOWN"
  // With the second before the reject this makes more than 5000 ms since the ring, well past the
  // delay of 3000, so an automatic answer still pending would have shown up in the log.
  Wait(4000);
  EXPECT_EQ(state_->Count("RejectCall"), 1);
  EXPECT_EQ(state_->Count("AnswerPhone"), 0);
  EXPECT_TRUE(Visible(u"Bluetooth IncomingCall")) << "the window waits for the state to change";
  SetState(BT_HFP_CONNECTED);
  EXPECT_FALSE(Visible(u"Bluetooth IncomingCall"));
}

TEST_F(PagesTest, SettingsPageCyclesTheDelayAndWaitsForThePowerAtMostTwoSeconds) {
  state_->settings.power = 1;
  state_->settings.autoAnswer = 1;
  // Not one of the values the button steps through: the first tap goes from 5 to 3, the next two
  // to 10 and 30, and the fourth shows the wrap back to 3.
  state_->settings.autoAnswerTime = 5;
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageSettings);
  Wait(500);
  std::vector<int> delays;
  for (int i = 0; i < 4; ++i) {
    Tap({355, 202});  // "BTN_AUTOANS_SEC"
    InPhone([&](phonedeck::CBtMenuDlg& m) { delays.push_back(m.SettingsPage()->Record().autoAnswerTime); });
  }
  EXPECT_EQ(delays, (std::vector<int>{3, 10, 30, 3}));
  // With the power chosen off, the auto-answer controls have to be disabled at once, before
  // anything is stored.
  Tap({305, 82});  // "BTN_BT_ON": chooses off
  InPhone([](phonedeck::CBtMenuDlg& m) {
    const auto* page = m.SettingsPage();
    EXPECT_TRUE(page->Button(phonedeck::CBtSettingDlg::kAnswerOn).GetState(LUMCTL_DISABLED));
    EXPECT_TRUE(page->Button(phonedeck::CBtSettingDlg::kDelay).GetState(LUMCTL_DISABLED));
  });
  // The module never reports off: the page polls 2000 ms and stores the choice all the same.
  state_->powerOffDelayMs = -1;
  state_->ClearLog();
  int64_t tapped = 0;
  // Taken before the tap, so the measured span includes the press itself. That and the polling
  // step are what the upper bound of 3000 leaves room for.
  tester_->Run([&] { tapped = ce::GetTickCount(); });
  Tap({30, 20});  // "BTN_RETURN"
  Wait(3000);
  const auto stored = state_->TimesOf("SetSettingData");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_GE(stored[0] - tapped, 2000);
  EXPECT_LT(stored[0] - tapped, 3000);
  EXPECT_EQ(state_->settings.power, 0);
  // The delay reached by the fourth tap is stored along with the power, although its button was
  // disabled by then.
  EXPECT_EQ(state_->settings.autoAnswerTime, 3);
  EXPECT_FALSE(Visible(u"Bluetooth Setting"));
}

TEST_F(PagesTest, DialUpPageListsTheProfilesAndDialsTheChosenFile) {
  const auto shell = device_.FileSystemRoot() / "ShellDisk" / "Shell";
  // Leaves a gap in the file numbers. The new file 5 then stands in row 1, so dialling has to use
  // the number from the file's name and not the row.
  std::filesystem::remove(shell / "DunInfo1.xml");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the phone starts. PROJECT names the element that holds the profile, here OP_B.
  std::ofstream(shell / "DunInfo5.xml")
      << "<?xml version=\"1.0\"?><DUNCFG><CFGVERSION>1</CFGVERSION><PROJECT>OP_B</PROJECT><OP_B><VERSION>1</VERSION>"
         "<OPERATORNAME>Operator Five</OPERATORNAME><APN>five</APN><PHONENUMBER>*99#</PHONENUMBER></OP_B></DUNCFG>";
  state_->hfp = BT_ON_NOT_CONNECTED;
  state_->dun = phonedeck::kDunLinkUp;
  state_->modem = phonedeck::kModemIdle;
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});   // the paired phone's row
  Tap({438, 116});  // "BTN_CONNECT"
  Wait(500);
  Tap({240, 145});  // "BTN_PROF_DUN": the link is up at once
  Wait(1000);
  InPhone([](phonedeck::CBtMenuDlg& m) {
    auto* page = m.ConnectPage()->DialUpPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->List().Count(), 2);
    EXPECT_EQ(std::u16string(page->List().Profile(1).operatorName), u"Operator Five");
    // Profile counts from 0 but this text from 1, so row 0 of two rows reads " 1 / 2". Being at a
    // row does not choose it: the dial button stays disabled until a row is tapped.
    EXPECT_EQ(page->Position().GetText().str(), u" 1 / 2");
    EXPECT_TRUE(page->Button(phonedeck::CBtDunDialUpDlg::kDialUp).GetState(LUMCTL_DISABLED)) << "no row chosen";
  });
  Tap({200, 98});  // row 1
  state_->ClearLog();
  Tap({438, 238});  // "BTN_DUNDIALUP"
  Wait(3000);
  // The 5 comes from DunInfo5.xml. The automatic reconnection is switched on after the dial-up,
  // and the exact list fixes that order.
  EXPECT_EQ(state_->Calls(), (std::vector<std::string>{"DoDunDialUp 5", "SetAutoReconnect 1"}));
  EXPECT_FALSE(Visible(u"Bluetooth DUN Dial Up"));
  EXPECT_FALSE(Visible(u"Bluetooth Connect")) << "a dial-up attempt closes both pages";
}

TEST_F(PagesTest, DialUpMoveButtonsRepeatEveryFiftyMillisecondsWhileHeld) {
  const auto shell = device_.FileSystemRoot() / "ShellDisk" / "Shell";
  // Writes eight files, numbers 2 to 9; the ten rows expected below include two that the image
  // brings. A profile with nothing but an operator name still makes a row.
  for (int n = 2; n < 10; ++n) {
    std::ofstream(shell / ("DunInfo" + std::to_string(n) + ".xml"))
        << "<?xml version=\"1.0\"?><DUNCFG><PROJECT>P</PROJECT><P><OPERATORNAME>Op " << n
        << "</OPERATORNAME></P></DUNCFG>";
  }
  state_->hfp = BT_ON_NOT_CONNECTED;
  state_->dun = phonedeck::kDunLinkUp;
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});
  Tap({438, 116});
  Wait(500);
  Tap({240, 145});  // "BTN_PROF_DUN"
  Wait(1000);
  auto position = [&] {
    std::u16string text;
    InPhone([&](phonedeck::CBtMenuDlg& m) { text = m.ConnectPage()->DialUpPage()->Position().GetText().str(); });
    return text;
  };
  ASSERT_EQ(position(), u" 1 / 10");
  const ce::POINT next{438, 142};  // "BTN_DUN_FILEINFO_NEXT"
  // Press, hold and release run in one go on the guest thread, so the hold lasts the 120 ms of the
  // sleep. The press goes from row 1 to 2, the repeats at 50 and 100 ms to 3 and 4, and the
  // release comes before the one due at 150.
  Timed([&] {
    input_->StylusDown(next);
    ce::Sleep(120);
    input_->StylusUp(next);
    ce::Sleep(30);
  });
  EXPECT_EQ(position(), u" 4 / 10") << "one row at the press, then one every 50 ms";
  Wait(500);
  EXPECT_EQ(position(), u" 4 / 10") << "released on the button: the repeat stops";
  Timed([&] {
    input_->StylusDown(next);
    ce::Sleep(20);
    input_->StylusMove(ce::POINT{200, 150});
    input_->StylusUp(ce::POINT{200, 150});
    ce::Sleep(1000);
  });
  EXPECT_EQ(position(), u" 6 / 10") << "released elsewhere: the repeat runs on to the end";
}

TEST_F(PagesTest, DialUpPageAllowsOnlyLeavingOnceDialledUp) {
  state_->hfp = BT_ON_NOT_CONNECTED;
  state_->dun = phonedeck::kDunLinkUp;
  // Already dialled up before the page opens, so the page has to find this out when it opens and
  // not from a change later on.
  state_->modem = phonedeck::kModemDialledUp;
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Tap({200, 62});   // the paired phone's row
  Tap({438, 116});  // "BTN_CONNECT"
  Wait(500);
  Tap({240, 145});  // "BTN_PROF_DUN": the link is up at once
  Wait(1000);
  const std::u16string ok = Text(u"BT_DIALUP_OK", u"%s...");
  InPhone([&](phonedeck::CBtMenuDlg& m) {
    auto* page = m.ConnectPage()->DialUpPage();
    EXPECT_EQ(page->StatusLine().GetText().str(), ok);
    EXPECT_TRUE(page->Button(phonedeck::CBtDunDialUpDlg::kDialUp).GetState(LUMCTL_DISABLED));
    EXPECT_TRUE(page->List().GetState(LUMCTL_DISABLED));
  });
}

TEST_F(PagesTest, CallHistoryListsTheCallsAndATapDialsAgain) {
  // The list keeps this order: the first entry is in cell 0, the second in cell 1, and cell 2 is
  // the first without a call and therefore disabled.
  state_->calls = {"0456789", "0123"};
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  Tap({340, 233});  // "BTN_HISTORY"
  Wait(300);
  InPhone([](phonedeck::CBtMenuDlg& m) {
    auto* history = m.DialPage()->HistoryPage();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->List().Cell(0).GetText().str(), u"0456789");
    EXPECT_FALSE(history->List().Cell(1).GetState(LUMCTL_DISABLED));
    EXPECT_TRUE(history->List().Cell(2).GetState(LUMCTL_DISABLED)) << "fewer than 12 calls";
  });
  // Opening the history may have used the link, so only what the tap on the cell causes is
  // compared.
  state_->ClearLog();
  Tap({125, 62});  // cell 0
  Wait(300);
  EXPECT_EQ(state_->Calls(), std::vector<std::string>{"Dial 0456789"});
  EXPECT_FALSE(Visible(u"Bluetooth DialList"));
}

}  // namespace
}  // namespace phonedeck_test
