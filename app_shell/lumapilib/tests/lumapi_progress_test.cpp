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
  std::atomic<int> kind{0};  // 0 true at once, 1 false at once, 2 half-way then wait for "Go", 3 ignore the flag
  std::u16string release = u"Release";  // the event that lets kind 3 go
  std::atomic<int> calls{0};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> unwound{false};  // kind 3 was ended in its wait instead of returning
};

// Sets the script's unwound flag unless the procedure returned.
struct UnwindWatch {
  Script* script;
  bool returned = false;
  ~UnwindWatch() {
    if (!returned) script->unwound = true;
  }
};

void SetNamedEvent(const std::u16string& name) {
  ce::HANDLE event = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, name.c_str());
  ce::SetEvent(event);
  ce::CloseHandle(event);
}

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
      UnwindWatch watch{script};
      ce::HANDLE release = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, script->release.c_str());
      ce::WaitForSingleObject(release, ce::INFINITE);
      ce::CloseHandle(release);
      script->sawCancel = data->m_bCancelled != 0;
      watch.returned = true;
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

// Every step after the box is up runs on a guest thread, so the device clock stands still
// between the steps whatever the host's pace.
TEST_F(ProgressTest, StopOrCloseEndsTheBoxAboutASecondLaterAndCleanupEndsAProcedureThatIgnoresIt) {
  struct Case {
    bool cancellable;
    int how;          // 0 tap Stop, 1 system close, 2 command id 0, 3 SendCancelMessage from another thread
    int releaseAtMs;  // after the cancel; -1 never: the box's destructor ends the procedure
  } cases[] = {{true, 0, 1200}, {false, 1, -1}, {false, 2, 1200}, {true, 3, -1}, {true, 0, -1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "how " << c.how << " release " << c.releaseAtMs);
    Script script;
    script.kind = 3;
    script.release = u"Release" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    std::atomic<ce::INT_PTR> result{-100};
    std::atomic<ce::DWORD> endedAt{0}, destroyedAt{0};
    CProgressDlg* shared = nullptr;
    StartInShell([&] {
      {
        CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", c.cancellable);
        shared = &box;
        result = box.DoModal();
        endedAt = ce::GetTickCount();
      }
      destroyedAt = ce::GetTickCount();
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
    ce::DWORD cancelledAt = 0;
    bool listedAfter1200 = true;
    device_->NewProcess(u"Person.exe")->Run([&] {
      if (c.how == 0) {
        ce::sim::DeviceInput input(*device_);
        input.Tap(ce::POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2}, 10);
        cancelledAt = ce::GetTickCount();  // Stop acts on the stylus's lift
      } else {
        cancelledAt = ce::GetTickCount();
        if (c.how == 1) ce::PostMessage(boxWindow, ce::WM_SYSCOMMAND, ce::SC_CLOSE, 0);
        if (c.how == 2) ce::PostMessage(boxWindow, ce::WM_COMMAND, 0, 0);
        if (c.how == 3) shared->SendCancelMessage();  // returns with the box's end
      }
      auto sleepUntil = [&](ce::DWORD afterCancel) {
        const ce::DWORD passed = ce::GetTickCount() - cancelledAt;
        if (passed < afterCancel) ce::Sleep(afterCancel - passed);
      };
      sleepUntil(1200);
      listedAfter1200 = WindowListed(u"Please Wait..");
      if (c.releaseAtMs >= 0) {
        sleepUntil(static_cast<ce::DWORD>(c.releaseAtMs));
        SetNamedEvent(script.release);
      }
    });
    Join();
    EXPECT_FALSE(listedAfter1200);
    EXPECT_EQ(result.load(), kProgressCancelled);
    const ce::DWORD took = endedAt.load() - cancelledAt;
    EXPECT_GE(took, 1000u);
    EXPECT_LE(took, 1100u);
    if (c.releaseAtMs >= 0) {
      // Let go within Cleanup's half second: it returns and sees the flag.
      EXPECT_TRUE(script.sawCancel.load());
      EXPECT_FALSE(script.unwound.load());
      EXPECT_GE(destroyedAt.load() - cancelledAt, static_cast<ce::DWORD>(c.releaseAtMs));
      EXPECT_LT(destroyedAt.load() - endedAt.load(), 500u);
    } else {
      // Never let go: Cleanup ends it half a second after setting the flag again.
      EXPECT_FALSE(script.sawCancel.load());
      EXPECT_TRUE(script.unwound.load());
      EXPECT_GE(destroyedAt.load() - endedAt.load(), 500u);
      EXPECT_LE(destroyedAt.load() - endedAt.load(), 600u);
    }
  }
}

// The two cancel texts are painted while the box's thread sleeps in the cancel handling: a
// person sees each of them before the box ends. Cleanup ends the deaf procedure.
TEST_F(ProgressTest, TheCancelTextsAreSeenBeforeTheBoxEndsAndCleanupEndsADeafProcedure) {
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
  Join();  // the procedure is never let go: the box's destructor ends it
  EXPECT_EQ(result.load(), kProgressCancelled);
  EXPECT_TRUE(script.unwound.load());
}

// DoModal begins with the clean-up of the run before: a procedure of that run that ignored the
// cancel is ended half a second later, and the new run goes ahead.
TEST_F(ProgressTest, TheNextRunEndsTheDeafProcedureOfTheRunBefore) {
  Script script;
  script.kind = 3;
  std::atomic<ce::INT_PTR> first{-100}, second{-100};
  std::atomic<ce::DWORD> firstEnded{0}, secondEnded{0};
  StartInShell([&] {
    CProgressDlg box(ce::HWND{}, &Procedure, &script, u"Please Wait..", true);
    first = box.DoModal();
    firstEnded = ce::GetTickCount();
    script.kind = 0;  // the first run's procedure is still in its wait
    second = box.DoModal();
    secondEnded = ce::GetTickCount();
  });
  ASSERT_TRUE(WaitForWindow(u"Please Wait.."));
  ce::RECT stop{};
  for (const auto& w : ce::sim::ListWindows(*device_)) {
    if (w.title == u"Stop") stop = w.rect;
  }
  device_->NewProcess(u"Person.exe")->Run([&] {
    ce::sim::DeviceInput input(*device_);
    input.Tap(ce::POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2}, 10);
  });
  Join();
  EXPECT_EQ(first.load(), kProgressCancelled);
  EXPECT_EQ(second.load(), 1);
  EXPECT_EQ(script.calls.load(), 2);
  EXPECT_TRUE(script.unwound.load());
  EXPECT_FALSE(script.sawCancel.load());
  EXPECT_GE(secondEnded.load() - firstEnded.load(), 500u);
  EXPECT_LT(secondEnded.load() - firstEnded.load(), 600u);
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
