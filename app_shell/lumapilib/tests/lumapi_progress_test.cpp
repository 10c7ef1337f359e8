// The progress box: its worker thread, the procedure's messages, the results 1, 2 and 65538,
// Stop and close while the procedure ignores the flag, and a golden shot half-way.
#include <atomic>
#include <string>

#include "app_shell/lumapilib/boxes/progress_dlg.h"
#include "app_shell/lumapilib/tests/lumapi_screen_fixture.h"
#include "ce/kernel.h"

namespace lumtest {
namespace {

// What the test's procedures share with the test.
struct Script {
  int kind = 0;  // 0 true at once, 1 false at once, 2 half-way then wait for "Go", 3 ignore the flag
  std::atomic<int> calls{0};
  std::atomic<bool> sawCancel{false};
};

bool Procedure(_CPDialogUserProcData* data) {
  auto* script = static_cast<Script*>(data->m_pUserData);
  ++script->calls;
  switch (script->kind) {
    case 0:
      return true;
    case 1:
      return false;
    case 2: {
      ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_TEXT, 0, reinterpret_cast<ce::LPARAM>(u"Copying contacts 5 of 10"));
      ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_POS, 50, 0);
      ce::HANDLE go = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Go");
      ce::WaitForSingleObject(go, ce::INFINITE);
      ce::CloseHandle(go);
      return true;
    }
    default: {
      // Deaf to the flag until the test lets it go.
      ce::HANDLE release = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Release");
      ce::WaitForSingleObject(release, ce::INFINITE);
      ce::CloseHandle(release);
      script->sawCancel = data->m_bCancelled != 0;
      return true;
    }
  }
}

class ProgressTest : public LumApiScreenFixture {
 protected:
  bool WindowListed(const std::u16string& title) {
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.title == title) return true;
    }
    return false;
  }
  std::u16string BoxText() {
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.class_name == u"STATIC" && w.depth == 1) return w.title;
    }
    return u"<none>";
  }
};

TEST_F(ProgressTest, ResultsFollowTheProcedure) {
  struct Case {
    int kind;
    ce::INT_PTR result;
  } cases[] = {{0, 1}, {1, 2}};
  for (const Case& c : cases) {
    Script script;
    script.kind = c.kind;
    InShell([&] {
      CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", true);
      EXPECT_EQ(box.DoModal(), c.result);
      box.CancelProgress();  // the box has ended: nothing happens
      box.SendCancelMessage();
    });
    EXPECT_EQ(script.calls.load(), 1);
  }
}

TEST_F(ProgressTest, HalfWayShotThenTheProcedureEnds) {
  Script script;
  script.kind = 2;
  std::atomic<ce::INT_PTR> result{-100};
  StartInShell([&] {
    CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", true);
    result = box.DoModal();
  });
  ASSERT_TRUE(WaitForWindow(u"Please Wait.."));
  EXPECT_EQ(BoxText(), u"Copying contacts 5 of 10");
  ExpectGolden("progress_half_way");
  InShell([] {
    ce::HANDLE go = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Go");
    ce::SetEvent(go);
    ce::CloseHandle(go);
  });
  Join();
  EXPECT_EQ(result.load(), 1);
}

TEST_F(ProgressTest, StopOrCloseEndsTheBoxAboutASecondLaterWhileTheProcedureIgnoresIt) {
  struct Case {
    bool cancellable;
    int how;  // 0 tap Stop, 1 system close, 2 command id 0, 3 SendCancelMessage from another thread
  } cases[] = {{true, 0}, {false, 1}, {false, 2}, {true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Script script;
    script.kind = 3;
    std::atomic<ce::INT_PTR> result{-100};
    std::atomic<ce::DWORD> cancelledAt{0}, endedAt{0};
    CProgressDlg* shared = nullptr;
    StartInShell([&] {
      CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", c.cancellable);
      shared = &box;
      result = box.DoModal();
      endedAt = ce::GetTickCount();
    });
    ASSERT_TRUE(WaitForWindow(u"Please Wait.."));
    ce::HWND boxWindow{};
    ce::RECT stop{};
    bool stopEnabled = false;
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.title == u"Please Wait..") boxWindow = w.hwnd;
      if (w.title == u"Stop") {
        stop = w.rect;
        stopEnabled = w.enabled;
      }
    }
    EXPECT_EQ(stopEnabled, c.cancellable);
    auto other = device_->NewProcess(u"Other.exe");
    other->Run([&] { cancelledAt = ce::GetTickCount(); });
    ce::sim::DeviceInput input(*device_);
    if (c.how == 0) {
      input.Tap(ce::POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2});
    } else if (c.how == 1) {
      other->Run([&] { ce::PostMessage(boxWindow, ce::WM_SYSCOMMAND, ce::SC_CLOSE, 0); });
    } else if (c.how == 2) {
      other->Run([&] { ce::PostMessage(boxWindow, ce::WM_COMMAND, 0, 0); });
    } else {
      shell_->Run([&] { shared->SendCancelMessage(); });
    }
    input.Wait(1200);
    // The box has ended; its destructor waits for the procedure.
    EXPECT_FALSE(WindowListed(u"Please Wait.."));
    other->Run([] {
      ce::HANDLE release = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Release");
      ce::SetEvent(release);
      ce::CloseHandle(release);
    });
    Join();
    EXPECT_EQ(result.load(), kProgressCancelled);
    const ce::DWORD took = endedAt.load() - cancelledAt.load();
    EXPECT_GE(took, 1000u);
    EXPECT_LE(took, 1100u);
    EXPECT_TRUE(script.sawCancel.load());
  }
}

// The two cancel texts are painted while the box's thread sleeps in the cancel handling: a
// person sees each of them before the box ends.
TEST_F(ProgressTest, TheCancelTextsAreSeenBeforeTheBoxEnds) {
  Script script;
  script.kind = 3;
  std::atomic<ce::INT_PTR> result{-100};
  StartInShell([&] {
    {
      CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", true);
      result = box.DoModal();
    }
  });
  ASSERT_TRUE(WaitForWindow(u"Please Wait.."));
  ce::RECT boxRect{}, stop{};
  for (const auto& w : ce::sim::ListWindows(*device_)) {
    if (w.title == u"Please Wait..") boxRect = w.rect;
    if (w.title == u"Stop") stop = w.rect;
  }
  // On a guest thread the device clock stands still between the tap and the shots.
  ce::sim::Image initiated, complete;
  std::u16string initiatedText, completeText;
  device_->NewProcess(u"Person.exe")->Run([&] {
    ce::sim::DeviceInput input(*device_);
    input.Tap(ce::POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2}, 10);
    ce::Sleep(200);
    initiatedText = BoxText();
    initiated = ce::sim::CaptureScreen(*device_, &boxRect);
    ce::Sleep(500);
    completeText = BoxText();
    complete = ce::sim::CaptureScreen(*device_, &boxRect);
  });
  EXPECT_EQ(initiatedText, u"Termination Initiated..");
  EXPECT_EQ(completeText, u"Termination Complete ..Shutting Down !!");
  ce::test::ExpectGolden(initiated, "app_shell/lumapilib/tests/golden", "progress_termination_initiated");
  ce::test::ExpectGolden(complete, "app_shell/lumapilib/tests/golden", "progress_termination_complete");
  device_->NewProcess(u"Other.exe")->Run([] {
    ce::HANDLE release = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Release");
    ce::SetEvent(release);
    ce::CloseHandle(release);
  });
  Join();
  EXPECT_EQ(result.load(), kProgressCancelled);
}

TEST_F(ProgressTest, ALongMessageIsCutTo255Characters) {
  Script script;
  script.kind = 2;
  const std::u16string text(300, u'x');
  StartInShell([&] {
    CProgressDlg box(ce::HWND{}, &Procedure, &script, text.c_str(), true);
    box.DoModal();
  });
  ASSERT_TRUE(WaitForWindow(std::u16string(255, u'x')));
  InShell([] {
    ce::HANDLE go = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Go");
    ce::SetEvent(go);
    ce::CloseHandle(go);
  });
  Join();
}

}  // namespace
}  // namespace lumtest
