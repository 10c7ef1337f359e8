// A phone call pauses a playing video and the end of the call resumes it; a video paused by the
// user stays paused. The watcher thread only posts; the window's thread toggles.
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/screens/call_watcher.h"
#include "media/kinolet/screens/trick_play.h"
#include "media/kinolet/tests/fake_engine_port.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

// Sets the named event, then serves the window's queue until a call message arrives (or 1 s).
void Signal(const char16_t* name, ce::HWND window, test::FakeEnginePort& engine, CTrickPlay& trick, CCallPause& pause) {
  const ce::HANDLE e = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, name);
  ce::SetEvent(e);
  ce::CloseHandle(e);
  for (int i = 0; i < 100; ++i) {
    ce::MSG msg;
    while (ce::PeekMessage(&msg, window, 0, 0, ce::PM_REMOVE)) {
      if (msg.message != CCallWatcher::kMsgCallEvent) continue;
      const bool toggle =
          msg.wParam == 1 ? pause.OnCallStarted(engine.GetState() == IPlayerEnginePort::kRunning) : pause.OnCallEnded();
      if (toggle) trick.PlayPause();
      return;
    }
    ce::Sleep(10);
  }
  ADD_FAILURE() << "no call message";
}

TEST(CallWatcher, PausesForACallAndResumesOnlyWhatItPaused) {
  test::PlayerDevice dev;
  dev.Run([] {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = ce::DefWindowProc;
    wc.lpszClassName = u"Player";
    ce::RegisterClass(&wc);
    const ce::HWND window = ce::CreateWindowEx(0, u"Player", u"ksMediaPlayerWindow", ce::WS_POPUP, 0, 0, 480, 272,
                                               ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
    ASSERT_TRUE(window);
    test::FakeEnginePort engine;
    engine.state = IPlayerEnginePort::kRunning;
    CTrickPlay trick(engine);
    CCallPause pause;
    CCallWatcher watcher;
    ASSERT_TRUE(watcher.Start(window));

    Signal(u"EventBtLetMp3Pause", window, engine, trick, pause);
    EXPECT_EQ(engine.GetState(), IPlayerEnginePort::kPaused);
    Signal(u"EventBtLetMp3Play", window, engine, trick, pause);
    EXPECT_EQ(engine.GetState(), IPlayerEnginePort::kRunning);

    engine.Pause();  // the user pauses
    Signal(u"EventBtLetMp3Pause", window, engine, trick, pause);
    Signal(u"EventBtLetMp3Play", window, engine, trick, pause);
    EXPECT_EQ(engine.GetState(), IPlayerEnginePort::kPaused);
    EXPECT_FALSE(pause.PausedByCall());

    EXPECT_TRUE(watcher.Stop());
    EXPECT_FALSE(watcher.Running());
    ce::DestroyWindow(window);
  });
}

}  // namespace
}  // namespace kinolet
