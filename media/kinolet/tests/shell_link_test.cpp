// The player's registration with "MainShell", the state queries and answers, the registered
// message names, and the writable-folder probe.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <filesystem>

#include "ce/device_change.h"
#include "ce/files.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/kinolet/screens/outside_calls.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/single_instance.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/standins/outside_windows.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::shell_link_test {
namespace {

using test::PlayerDevice;

// Pins the layout that encoder and decoder share: two texts of 260 UTF-16 units, 520 bytes each,
// then a four-byte number at offset 1040, so 520 + 520 + 4 = 1044. The fixed offsets matter
// because a round trip alone would still pass if both sides changed together.
TEST(ShellLink, PayloadIs1044BytesLittleEndian) {
  const MainShellRegisterData data = EncodeRegisterData(kPlayerWindowTitle);
  ASSERT_EQ(data.size(), 1044u);
  EXPECT_EQ(data[0], 'k');
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(data[2 * 19], 0);  // terminator after the 19 units of the title
  EXPECT_EQ(data[520], 0);     // the second text is empty
  EXPECT_EQ(data[1040], 102);
  EXPECT_EQ(data[1041], 0);
  std::u16string text;
  uint32_t number = 0;
  ASSERT_TRUE(DecodeRegisterData(data.data(), data.size(), text, number));
  EXPECT_EQ(text, kPlayerWindowTitle);
  EXPECT_EQ(number, 102u);
  EXPECT_FALSE(DecodeRegisterData(data.data(), 1043, text, number));
  // A title without terminator is read up to 259 units.
  MainShellRegisterData full{};
  // With no zero unit anywhere, the decoder has to stop by its own limit: 260 units of room less
  // one for the terminator.
  full.fill('A');
  ASSERT_TRUE(DecodeRegisterData(full.data(), full.size(), text, number));
  EXPECT_EQ(text.size(), 259u);
}

class ShellLinkDevice : public ::testing::Test {
 protected:
  PlayerDevice dev_;
  std::shared_ptr<standins::OutsideWindowsLog> log_ = std::make_shared<standins::OutsideWindowsLog>();
};

TEST_F(ShellLinkDevice, RegistrationQueriesAndAnswers) {
  dev_.Run([] {
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"BluetoothState", 1);
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"FmState", 0);
  });
  auto outside = standins::StartOutsideWindows(dev_.device(), log_);
  dev_.Run([] {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = ce::DefWindowProc;
    wc.lpszClassName = u"Screen";
    ce::RegisterClass(&wc);
    const ce::HWND screen = ce::CreateWindowEx(0, u"Screen", kPlayerWindowTitle, ce::WS_POPUP, 0, 0, 10, 10, ce::HWND{},
                                               ce::HMENU{}, ce::HINSTANCE{}, nullptr);
    ASSERT_TRUE(screen);
    PlayerMessageBlock block{};
    EXPECT_FALSE(RegisterWithShell(block, screen));  // nothing registered yet: nothing sent
    RegisterShellMessages(block);
    for (size_t i = kMsgRegisterToShell; i < kPlayerMessageCount; ++i) EXPECT_GE(block[i], 0xC000u);
    EXPECT_TRUE(RegisterWithShell(block, screen));
    EXPECT_TRUE(QueryShellBluetooth(block));
    EXPECT_TRUE(QueryShellFm(block));
    // The answers arrive posted to the registered window.
    std::vector<std::pair<PlayerMessage, int32_t>> answers;
    ce::MSG msg;
    // The answers need time, so the queue is polled up to 20 times, 10 ms apart, and the loop ends
    // early once both are in. The check of msg.hwnd is needed because an empty HWND takes messages
    // for every window of this thread.
    for (int i = 0; i < 20 && answers.size() < 2; ++i) {
      while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) {
        PlayerMessage which{};
        int32_t state = -1;
        if (msg.hwnd == screen && ReadShellAnswer(block, msg.message, msg.wParam, which, state)) {
          answers.emplace_back(which, state);
        }
      }
      ce::Sleep(10);
    }
    EXPECT_EQ(answers, (std::vector<std::pair<PlayerMessage, int32_t>>{{kMsgGetBtStatus, 1}, {kMsgGetFmStatus, 0}}));
    PlayerMessage which{};
    int32_t state = -1;
    EXPECT_FALSE(ReadShellAnswer(block, block[kMsgGetBtStatus], 2, which, state));  // other states are ignored
    EXPECT_TRUE(UnregisterFromShell(block, screen));
    ce::DestroyWindow(screen);
  });
  const auto regs = log_->Registrations();
  // One registration and one removal: the early call with the zeroed block left no entry, which
  // confirms that it sent nothing.
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_TRUE(regs[0].registering);
  EXPECT_EQ(regs[0].windowText, kPlayerWindowTitle);
  EXPECT_EQ(regs[0].appNumber, 102u);
  EXPECT_FALSE(regs[1].registering);
  EXPECT_EQ(log_->BluetoothQueries(), 1);
  EXPECT_EQ(log_->FmQueries(), 1);
  EXPECT_EQ(log_->BadPayloads(), 0);
  outside->Terminate(0);
}

TEST_F(ShellLinkDevice, NoShellWindowNothingSent) {
  standins::OutsideWindowsOptions options;
  options.mainShell = false;
  auto outside = standins::StartOutsideWindows(dev_.device(), log_, options);
  dev_.Run([] {
    PlayerMessageBlock block{};
    RegisterShellMessages(block);
    EXPECT_FALSE(RegisterWithShell(block, ce::HWND{}));
    EXPECT_FALSE(QueryShellBluetooth(block));
    EXPECT_TRUE(ce::FindWindow(u"HHTaskBar", nullptr));
    EXPECT_TRUE(ce::FindWindow(u"ksMemoryManagerClass", nullptr));
  });
  outside->Terminate(0);
}

// RegisterWindowMessage returns the same number for the same text, so equal numbers prove which
// name a slot was registered under. A field left alone in PlayerMessageNames keeps its standard
// text, as notiClose does here.
TEST(ShellLinkNames, SettingsReplaceThreeNames) {
  PlayerDevice dev;
  dev.Run([] {
    PlayerMessageBlock standard{};
    RegisterPlayerMessages(standard);
    EXPECT_EQ(standard[kMsgNotiOpen], ce::RegisterWindowMessage(u"WM_KS_NOTI_OPEN"));
    EXPECT_EQ(standard[kMsgMedia], ce::RegisterWindowMessage(u"WM_MEDIA_MSG"));
    EXPECT_EQ(standard[kMsgRegisterToShell], 0u);  // the shell's six stay unregistered
    PlayerMessageNames names;
    names.notiOpen = u"OTHER_OPEN";
    names.close = u"OTHER_CLOSE";
    PlayerMessageBlock custom{};
    RegisterPlayerMessages(custom, names);
    EXPECT_EQ(custom[kMsgNotiOpen], ce::RegisterWindowMessage(u"OTHER_OPEN"));
    EXPECT_EQ(custom[kMsgClose], ce::RegisterWindowMessage(u"OTHER_CLOSE"));
    EXPECT_EQ(custom[kMsgNotiClose], standard[kMsgNotiClose]);
  });
}

// A file with known content is already in the folder. Its content afterwards shows that the probe
// did not overwrite it, and the count of one that the probe left no file of its own behind.
TEST(WritableFolder, ProbeTouchesNothingElse) {
  PlayerDevice dev;
  dev.Write("MyFlashDisk/Video/TestDirDataFile.dat", "keep");
  std::filesystem::create_directories(dev.Host("Windows"));
  dev.Run([] {
    EXPECT_TRUE(IsWritableFolder(u"\\MyFlashDisk\\Video\\\\"));
    EXPECT_FALSE(IsWritableFolder(u"\\MyFlashDisk\\Missing"));
  });
  EXPECT_EQ(dev.ReadHost("MyFlashDisk/Video/TestDirDataFile.dat"), "keep");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dev.Host("MyFlashDisk/Video"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(ShellLinkDevice, TaskBarAndMemoryManagerAtStartAndExit) {
  auto outside = standins::StartOutsideWindows(dev_.device(), log_);
  dev_.Run([] {
    const ce::HWND bar = ce::FindWindow(u"HHTaskBar", nullptr);
    ASSERT_TRUE(bar);
    CTaskBar taskBar;
    taskBar.Hide(true);
    EXPECT_FALSE(ce::IsWindowVisible(bar));
    taskBar.Hide(false);
    EXPECT_TRUE(ce::IsWindowVisible(bar));
    // A bar hidden before the start stays hidden at exit.
    ce::ShowWindow(bar, ce::SW_HIDE);
    // Hide(true) notes whether the bar was visible, and Hide(false) shows it again just in that
    // case. A fresh object is used so that the visible state noted by the first one can't count.
    CTaskBar second;
    second.Hide(true);
    second.Hide(false);
    EXPECT_FALSE(ce::IsWindowVisible(bar));
    EXPECT_EQ(CleanUpMemoryManager(), 2);
  });
  const auto messages = log_->MemoryMessages();
  // The middle term equals the 2 returned by CleanUpMemoryManager. The order is checked too: 1127
  // comes directly after the first 1131, and 1129 closes the sequence.
  ASSERT_EQ(messages.size(), 32u + 2u + 1u);
  EXPECT_EQ(messages[0], (std::pair<ce::UINT, ce::WPARAM>{1131, 0}));
  EXPECT_EQ(messages[1].first, 1127u);  // block 0's address
  EXPECT_EQ(messages.back(), (std::pair<ce::UINT, ce::WPARAM>{1129, 0}));
  outside->Terminate(0);
  PlayerDevice alone;
  alone.Run([] {
    EXPECT_EQ(CleanUpMemoryManager(), -1);
    CTaskBar bar;
    bar.Hide(true);
    EXPECT_FALSE(bar.WasVisible());
  });
}

TEST(SingleInstance, SecondStartHandsTheFileToTheFirst) {
  PlayerDevice dev;
  dev.Write("SDMMC/Video/clip.mp4", "x");
  auto first = dev.device().NewProcess(u"first");
  std::atomic<int> got2025{0};
  first->StartThread([&got2025]() -> ce::DWORD {
    CSingleInstance instance;
    EXPECT_TRUE(instance.Claim());
    struct Proc {
      static ce::LRESULT Handle(ce::HWND h, ce::UINT m, ce::WPARAM w, ce::LPARAM l) {
        if (m == CSingleInstance::kMsgNewItem) {
          // A plain window procedure can't capture, so the counter is reached through the window's
          // user data. It is atomic because two threads use it.
          reinterpret_cast<std::atomic<int>*>(ce::GetWindowLong(h, ce::GWL_USERDATA))->fetch_add(1);
          return 0;
        }
        if (m == ce::WM_CLOSE) ce::PostQuitMessage(0);
        return ce::DefWindowProc(h, m, w, l);
      }
    };
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &Proc::Handle;
    wc.lpszClassName = u"FirstPlayer";
    ce::RegisterClass(&wc);
    const ce::HWND w = ce::CreateWindowEx(0, u"FirstPlayer", kPlayerWindowTitle, ce::WS_POPUP, 0, 0, 480, 272,
                                          ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
    // Must come before the event is set, because the handler uses this pointer unchecked as soon
    // as kMsgNewItem arrives.
    ce::SetWindowLong(w, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(&got2025));
    // Manual reset, so the signal lasts even if it is set before the other process waits. The
    // handle stays open until the loop ends: closed at once, the event could vanish, and the
    // second process would then create a new, unset one and wait forever.
    const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"FirstReady");
    ce::SetEvent(ready);
    ce::MSG msg;
    while (ce::GetMessage(&msg, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&msg);
    ce::CloseHandle(ready);
    return 0;
  });
  dev.Run([] {
    const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"FirstReady");
    ce::WaitForSingleObject(ready, ce::INFINITE);
    ce::CloseHandle(ready);
    CSingleInstance second;
    EXPECT_FALSE(second.Claim());
    // HandOver returns false here and for the existing file below, so the stored parameter, not
    // the result, tells the two cases apart.
    EXPECT_FALSE(second.HandOver(u"\\SDMMC\\Video\\missing.mp4"));  // no such file: parameter untouched
    EXPECT_EQ(std::u16string(TheRegMng().GetTextValue(CSingleInstance::kParamNewItem)), u"");
    EXPECT_FALSE(second.HandOver(u"\\SDMMC\\Video\\clip.mp4"));
    EXPECT_EQ(std::u16string(TheRegMng().GetTextValue(CSingleInstance::kParamNewItem)), u"\\SDMMC\\Video\\clip.mp4");
    const ce::HWND w = ce::FindWindow(nullptr, kPlayerWindowTitle);
    EXPECT_TRUE(ce::IsWindowVisible(w));
    EXPECT_EQ(ce::GetForegroundWindow(), w);
  });
  // Two calls, one message. The count is read without waiting, so the message must have been
  // handled by the time HandOver returned.
  EXPECT_EQ(got2025.load(), 1);
  // The counter is declared after first and so destroyed before it; the process has to end here,
  // while its thread can still use the counter.
  first->Terminate(0);
}

TEST(DeviceChange, CardArrivalAndRemovalReachTopLevelWindows) {
  PlayerDevice dev;
  struct Seen {
    std::mutex mu;
    std::vector<std::pair<ce::WPARAM, ce::DWORD>> notices;  // event, record type
  } seen;
  auto app = dev.device().StartProcess(u"screen", [&seen]() -> ce::DWORD {
    struct Proc {
      static ce::LRESULT Handle(ce::HWND h, ce::UINT m, ce::WPARAM w, ce::LPARAM l) {
        if (m == ce::WM_DEVICECHANGE) {
          auto* s = reinterpret_cast<Seen*>(ce::GetWindowLong(h, ce::GWL_USERDATA));
          const auto* record = reinterpret_cast<const ce::DEV_BROADCAST_HDR*>(l);
          std::lock_guard lock(s->mu);
          s->notices.emplace_back(w, record != nullptr ? record->dbch_devicetype : 0);
          return 0;
        }
        if (m == ce::WM_CLOSE) ce::PostQuitMessage(0);
        return ce::DefWindowProc(h, m, w, l);
      }
    };
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &Proc::Handle;
    wc.lpszClassName = u"CardScreen";
    ce::RegisterClass(&wc);
    const ce::HWND w = ce::CreateWindowEx(0, u"CardScreen", kPlayerWindowTitle, ce::WS_POPUP, 0, 0, 480, 272,
                                          ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
    ce::SetWindowLong(w, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(&seen));
    ce::MSG msg;
    while (ce::GetMessage(&msg, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&msg);
    return 0;
  });
  ce::sim::DeviceInput input(dev.device());
  // The window must exist and have its user data set before the card goes in; an earlier notice
  // would be missed or would meet a null pointer.
  ASSERT_TRUE(input.WaitIdle(5000));
  ce::sim::InsertStorageCard(dev.device());
  ce::sim::RemoveStorageCard(dev.device());
  ASSERT_TRUE(input.WaitIdle(5000));
  {
    std::lock_guard lock(seen.mu);
    // The whole list is compared, so a repeated notice fails just like a missing one.
    EXPECT_EQ(seen.notices, (std::vector<std::pair<ce::WPARAM, ce::DWORD>>{{ce::DBT_DEVICEARRIVAL, 3},
                                                                           {ce::DBT_DEVICEREMOVECOMPLETE, 3}}));
  }
  app->Terminate(0);
}

}  // namespace
}  // namespace kinolet::shell_link_test
