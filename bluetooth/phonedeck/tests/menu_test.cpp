// The main window on a fake link: page commands and refusals, call states and what they post,
// mini-pad requests, power-off, wake and the USB cable.
#include <gtest/gtest.h>

#include "bluetooth/phonedeck/tests/phone_fixture.h"

namespace phonedeck_test {
namespace {

// Sends the main window the messages that other programs and the link would send, and checks what
// it does with them. Results are read from the visible pages, the fake link's log, shared flags,
// and recorders that own the window titles of the supervisor, mini pad and contacts programs.
// Tests start the program first and clear the log or recorder just before the step they judge. Two
// of them measure how long the user-interface thread is held, by posting a second command behind
// the first and reading when it was carried out.
class MenuTest : public PhoneFixture {};

TEST_F(MenuTest, PageCommandsOpenPagesOrAreRefusedWithTheBusyAlert) {
  struct Case {
    const char* name;
    int hfp, dun, modem;
    ce::WPARAM command;
    bool refused;
    const char16_t* opens;  // null: no page
  };
  // Commands are judged separately: while dialling up (dun 3, modem 0) command 2 is refused but
  // command 3 still opens its page, whereas hanging up (dun 3, modem 2) refuses both. Commands 5
  // and 9 open nothing and show no alert either.
  const Case cases[] = {
      {"dial", 3, 1, 3, 1, false, u"Bluetooth Dial"},
      {"connection", 3, 1, 3, 2, false, u"Bluetooth Connect"},
      {"connection while dialling up", 3, 3, 0, 2, true, nullptr},
      {"connection while hanging up", 3, 3, 2, 2, true, nullptr},
      {"connection while the dial-up link is set up", 3, 2, 3, 2, true, nullptr},
      {"connection while the phone connects", 2, 1, 3, 2, true, nullptr},
      {"settings", 3, 1, 3, 3, false, u"Bluetooth Setting"},
      {"settings while dialling up", 3, 3, 0, 3, false, u"Bluetooth Setting"},
      {"settings while hanging up", 3, 3, 2, 3, true, nullptr},
      {"command 5", 3, 1, 3, 5, false, nullptr},
      {"command 9", 3, 1, 3, 9, false, nullptr},
  };
  StartPhone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are set directly, without a state event, so the program meets them when it
    // handles the command.
    state_->hfp = c.hfp;
    state_->dun = c.dun;
    state_->modem = c.modem;
    // Command 7 right behind it logs when the user-interface thread is free again.
    state_->ClearLog();
    const int64_t posted = device_.NowMs();
    Post(shell::WM_AP_BT_MENU_COMMAND, c.command);
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageModuleOff);
    // Longer than the 2000 ms alert, so the second command has been handled even in a refused
    // case.
    Wait(2500);
    const auto freed = state_->TimesOf("CloseComPort");
    ASSERT_EQ(freed.size(), 1u);
    // Posted messages are handled in order, so the log time of CloseComPort shows when the first
    // command let the thread go: about 2000 ms later after an alert, almost at once otherwise.
    const int64_t busy = freed[0] - posted;
    if (c.refused) {
      EXPECT_GE(busy, 1900) << "the alert stays 2000 ms on the user-interface thread";
    } else {
      EXPECT_LT(busy, 100);
    }
    for (const char16_t* title : {u"Bluetooth Dial", u"Bluetooth Connect", u"Bluetooth Setting"}) {
      // Checks both ways: the expected page must show and the other two must not; with opens null,
      // none of the three may show.
      EXPECT_EQ(Visible(title), c.opens != nullptr && std::u16string_view(title) == c.opens) << (c.opens != nullptr);
    }
    // An open page can block the next command, so each case ends with all pages closed.
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageCloseAll);
    Wait(300);
  }
}

TEST_F(MenuTest, ASecondStartEndsAtOnce) {
  StartPhone();
  ce::DWORD waited = 0;
  Timed([&] {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Phonedeck.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                  nullptr, nullptr, nullptr, &info));
    // The wait ends early only if the second process exits by itself; a process still running
    // after 2000 ms would give a timeout instead.
    waited = ce::WaitForSingleObject(info.hProcess, 2000);
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
  });
  EXPECT_EQ(waited, ce::WAIT_OBJECT_0);
  EXPECT_EQ(Find(shell::kTitlePhone), menuWnd_) << "the first program keeps its window";
}

TEST_F(MenuTest, OnePageAtATime) {
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
  Wait(500);
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  EXPECT_TRUE(Visible(u"Bluetooth Connect"));
  EXPECT_FALSE(Visible(u"Bluetooth Dial")) << "command 1 while the connection page is open does nothing";
  // The connection page has to go first, so that the next part tests the incoming-call window
  // alone.
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageCloseAll);
  Wait(300);
  SetState(BT_INCOMING_RING);
  Wait(300);
  EXPECT_TRUE(Visible(u"Bluetooth IncomingCall"));
  Post(shell::WM_AP_BT_MENU_COMMAND, 0);
  Wait(300);
  EXPECT_FALSE(Visible(u"Bluetooth Dial")) << "command 0 while the incoming-call window exists does nothing";
}

TEST_F(MenuTest, CallStatesReachTheSupervisorTheFlagAndTheMiniPad) {
  // The recorders take the titles of the supervisor and the mini pad, so messages meant for those
  // programs arrive here.
  Recorder warden(device_, shell::kTitleWarden);
  Recorder pad(device_, shell::kTitleCallbar);
  struct Case {
    int state;
    ce::DWORD phoneMute;
    ce::WPARAM talking;
    std::vector<Message> padCommands;
    bool incoming;
  };
  const ce::UINT cmd = shell::WM_AP_CALLBAR_COMMAND;
  // Each row is state, mute flag, expected talking value, pad commands, and whether the
  // incoming-call window shows. For states 4 and 6 the pad gets 10 with 21 when muted or 22 when
  // not; without a call it gets 11. An empty list means that no pad command may be sent at all.
  // State 6 comes twice in a row, so a repeated state must be passed on again with the mute flag
  // of that moment.
  const Case cases[] = {
      {3, 0, 0, {{cmd, 11, 0}}, false},
      {4, 0, 0, {{cmd, 10, 22}}, false},
      {5, 0, 1, {}, true},
      {6, 1, 1, {{cmd, 10, 21}}, false},
      {6, 0, 1, {{cmd, 10, 22}}, false},
      {7, 0, 1, {}, false},  // dial-up data counts as a call
      {1, 0, 0, {{cmd, 11, 0}}, false},
      {0, 0, 0, {{cmd, 11, 0}}, false},
  };
  StartPhone();
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " mute " + std::to_string(c.phoneMute));
    warden.Clear();
    pad.Clear();
    // Set before the state event, because the program reads the flag while it handles that event.
    SetPhoneMute(c.phoneMute);
    SetState(c.state);
    Wait(200);
    // Comparing with a list of one value also proves that the message came exactly once.
    EXPECT_EQ(warden.WParams(shell::WM_AP_BT_TALKING), std::vector<ce::WPARAM>{c.talking});
    EXPECT_EQ(Flag(u"BT_Talking_Status"), c.talking);
    EXPECT_EQ(pad.Messages(cmd), c.padCommands);
    EXPECT_EQ(Visible(u"Bluetooth IncomingCall"), c.incoming);
  }
}

// A call whose link goes (the module reports no phone) is told for 2000 ms in the alert box, which
// holds the user-interface thread; a call that ends at the phone, a link lost with no call, the
// person switching Bluetooth off during a call and a link ended on the connection page are not.
TEST_F(MenuTest, ACallCutByTheLinkGoingIsTold) {
  struct Case {
    const char* name;
    int call;
    bool powerOff;        // Bluetooth switched off during the call
    bool connectionPage;  // the connection page is open
    int after;
    bool told;
  };
  // After the switched-off call the rows that follow are told again: a new connection clears it.
  const Case cases[] = {
      {"switched off", 6, true, false, 1, false},
      {"dialling", 4, false, false, 1, true},
      {"ringing", 5, false, false, 1, true},
      {"in progress", 6, false, false, 1, true},
      {"hung up", 6, false, false, 3, false},
      {"no call", 3, false, false, 1, false},
      {"on the connection page", 6, false, true, 1, false},
  };
  StartPhone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetState(c.call);
    if (c.powerOff) {
      Post(shell::WM_AP_POWER_OFF);
      Wait(200);
    }
    if (c.connectionPage) {
      Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection);
      Wait(500);
      ASSERT_TRUE(Visible(u"Bluetooth Connect"));
    }
    // Cleared after the preparation, so the single CloseComPort entry expected below belongs to
    // this measurement.
    state_->ClearLog();
    const int64_t posted = device_.NowMs();
    SetState(c.after);
    // Command 7 right behind it logs when the user-interface thread is free again.
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageModuleOff);
    Wait(2500);
    const auto freed = state_->TimesOf("CloseComPort");
    ASSERT_EQ(freed.size(), 1u);
    if (c.told) {
      EXPECT_GE(freed[0] - posted, 1900) << "the alert stays 2000 ms";
    } else {
      EXPECT_LT(freed[0] - posted, 300);
    }
    Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageCloseAll);
    // Goes back to connected without a call, so the next row starts its own call and nothing
    // carries over from this one.
    SetState(3);
    Wait(100);
  }
}

TEST_F(MenuTest, LeavingTheDialPageDuringACallParksItAndTheMiniPadTakesOver) {
  Recorder pad(device_, shell::kTitleCallbar);
  StartPhone();
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(500);
  SetState(BT_OUTGOING_CALL);
  pad.Clear();
  // Close returns false when the page stays alive behind the scenes; the window is hidden but the
  // call goes on.
  InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_FALSE(m.DialPage()->Close()) << "a call runs: the page parks"; });
  Wait(100);
  EXPECT_FALSE(Visible(u"Bluetooth Dial"));
  EXPECT_EQ(pad.WParams(shell::WM_AP_CALLBAR_COMMAND), (std::vector<ce::WPARAM>{10, 10}));
  pad.Clear();
  SetPhoneMute(1);
  SetState(BT_CALL_ACTIVE);
  // With the page parked, the active call is reported to the pad, and the mute flag of 1 selects
  // 21.
  EXPECT_EQ(pad.Messages(shell::WM_AP_CALLBAR_COMMAND), (std::vector<Message>{{shell::WM_AP_CALLBAR_COMMAND, 10, 21}}));
  // A later dial command shows the page again, full screen.
  Post(shell::WM_AP_BT_MENU_COMMAND, shell::kPageDial);
  Wait(300);
  EXPECT_TRUE(Visible(u"Bluetooth Dial"));
  // The call ends: the parked page would close; the open one stays.
  SetState(BT_HFP_CONNECTED);
  EXPECT_TRUE(Visible(u"Bluetooth Dial"));
}

TEST_F(MenuTest, MiniPadRequestsHangUpAndMuteOnlyWhenTheStateDiffers) {
  Recorder warden(device_, shell::kTitleWarden);
  StartPhone();
  SetState(BT_CALL_ACTIVE);
  state_->ClearLog();
  const ce::HWND menu = menuWnd_;
  auto request = [&](ce::WPARAM w) {
    // Sent rather than posted: the call returns after the window has handled the request, so the
    // log can be checked without waiting.
    tester_->Run([&] { ce::SendMessage(menu, shell::WM_AP_CALLBAR_REQUEST, w, 0); });
  };
  request(shell::kCallbarUnmuted);  // already unmuted: nothing to toggle
  request(shell::kCallbarMuted);
  request(shell::kCallbarMuted);
  request(shell::kCallbarUnmuted);
  // Of the four requests the first finds the call unmuted and does nothing, the second toggles,
  // the third repeats the state, and the fourth toggles back: two toggles in all. The link offers
  // only a toggle, so an extra one would reverse the mute.
  EXPECT_EQ(state_->Count("SetMuteOnOff"), 2);
  // A call that ends resets the module's mute: the next mute toggles again.
  request(shell::kCallbarMuted);
  SetState(BT_HFP_CONNECTED);
  SetState(BT_CALL_ACTIVE);
  state_->ClearLog();
  request(shell::kCallbarMuted);
  EXPECT_EQ(state_->Count("SetMuteOnOff"), 1);
  warden.Clear();
  request(shell::kCallbarHangUp);
  EXPECT_EQ(state_->Count("HangPhone"), 1);
  // No state event follows the request, so the program itself announces the end of the call as
  // soon as it hangs up.
  EXPECT_EQ(warden.WParams(shell::WM_AP_BT_TALKING), std::vector<ce::WPARAM>{0});
  EXPECT_EQ(Flag(u"BT_Talking_Status"), 0u);
}

TEST_F(MenuTest, PowerOffShutsBluetoothDownThenMarksItReady) {
  StartPhone();
  EXPECT_EQ(Flag(u"BluetoothReadySuspend"), 0u);
  state_->ClearLog();
  Post(shell::WM_AP_POWER_OFF);
  Wait(200);
  // The order matters: the phone is disconnected while the module still has power.
  EXPECT_EQ(state_->Calls(), (std::vector<std::string>{"DisconnectPhone", "SetPowerOnOff 0"}));
  EXPECT_EQ(Flag(u"BluetoothReadySuspend"), 1u);

  // Wake: the module is power-cycled when the settings say on.
  state_->ClearLog();
  Post(shell::WM_AP_WAKEUP);
  Wait(500);
  EXPECT_EQ(state_->Calls(), (std::vector<std::string>{"SetPowerOnOff 0", "SetPowerOnOff 1"}));
  // The prefix matches both entries, so times[0] is the switch-off and times[1] the switch-on, and
  // the module stays off for at least 200 ms.
  const auto times = state_->TimesOf("SetPowerOnOff");
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 200);
  EXPECT_EQ(Flag(u"BluetoothReadySuspend"), 0u);
  // The fake hands this value out as the stored setting, so the next wake finds Bluetooth switched
  // off by choice.
  state_->settings.power = 0;
  state_->ClearLog();
  Post(shell::WM_AP_WAKEUP);
  Wait(500);
  EXPECT_TRUE(state_->Calls().empty()) << "Bluetooth switched off by the user stays off";
}

TEST_F(MenuTest, PowerOffWithADialUpLinkDropsItFirst) {
  StartPhone();
  state_->dun = phonedeck::kDunLinkUp;
  state_->ClearLog();
  Post(shell::WM_AP_POWER_OFF);
  // Has to outlast the pause of at least 3000 ms between dropping the dial-up link and switching
  // the module off.
  Wait(4000);
  // The dial-up steps come first and end in a switch-off of their own; the ordinary shutdown then
  // follows in full, so "SetPowerOnOff 0" appears twice.
  EXPECT_EQ(state_->Calls(), (std::vector<std::string>{"DisconnectDUN", "SetTransState 1", "SetPowerOnOff 0",
                                                       "DisconnectPhone", "SetPowerOnOff 0"}));
  const auto dun = state_->TimesOf("DisconnectDUN");
  const auto off = state_->TimesOf("SetPowerOnOff 0");
  ASSERT_FALSE(dun.empty());
  ASSERT_FALSE(off.empty());
  // off[0] is the switch-off that belongs to the dial-up steps, not the second one from the
  // ordinary shutdown.
  EXPECT_GE(off[0] - dun[0], 3000);
}

TEST_F(MenuTest, PowerOffDuringUsbMassStorageIsIgnored) {
  StartPhone();
  tester_->Run([] {
    ce::HKEY key;
    ce::DWORD d = 0;
    ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\USB\\FunctionDrivers", 0, nullptr, 0, 0, nullptr, &key, &d);
    const std::u16string v = u"Mass_Storage_Class";
    // The size is given in bytes and includes the terminating zero: 18 characters make (18 + 1) *
    // 2 = 38.
    ce::RegSetValueEx(key, u"DefaultClientDriver", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(v.c_str()),
                      static_cast<ce::DWORD>((v.size() + 1) * 2));
    ce::RegCloseKey(key);
  });
  Post(shell::WM_AP_USB_CABLE, 1);
  state_->ClearLog();
  Post(shell::WM_AP_POWER_OFF);
  Wait(300);
  EXPECT_TRUE(state_->Calls().empty());
  EXPECT_EQ(Flag(u"BluetoothReadySuspend"), 0u);
  // The registry still names the mass-storage driver, so the cable message alone is what makes
  // power-off work again.
  Post(shell::WM_AP_USB_CABLE, 0);
  Post(shell::WM_AP_POWER_OFF);
  Wait(300);
  EXPECT_EQ(Flag(u"BluetoothReadySuspend"), 1u) << "the cable is gone";
}

TEST_F(MenuTest, PhoneBookEventsReachTheContactsProgramWhenItExists) {
  StartPhone();
  BtEvent(BT_EVT_PHONEBOOK_STATE, 1);  // no contacts window: dropped
  Wait(100);
  // Created after the first event, so the recorder shows whether that event was kept for later:
  // the expected list below holds 4 but not 1.
  Recorder contacts(device_, shell::kTitleContacts);
  BtEvent(BT_EVT_PHONEBOOK_STATE, 4);
  BtEvent(BT_EVT_CONTACT_SAVED, 12);
  Wait(100);
  EXPECT_EQ(contacts.WParams(shell::WM_AP_PB_DOWNLOAD_STATE), std::vector<ce::WPARAM>{4});
  EXPECT_EQ(contacts.WParams(shell::WM_AP_PB_CONTACT_SAVED), std::vector<ce::WPARAM>{12});
}

}  // namespace
}  // namespace phonedeck_test
