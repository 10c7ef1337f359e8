// The device build's call watcher: a thread that waits for the shell's call events
// "EventBtLetMp3Pause" and "EventBtLetMp3Play" and posts a private message to the player's
// window; the window's thread decides what to do (CCallPause). The thread is stopped and
// joined, with a bound, when the window closes.
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/types.h"

namespace kinolet {

class CCallWatcher {
 public:
  static constexpr ce::UINT kMsgCallEvent = 1176;  // wParam 1: a call started, 0: it ended
  static constexpr ce::DWORD kPollMs = 100;
  static constexpr ce::DWORD kJoinMs = 2000;

  CCallWatcher() = default;
  ~CCallWatcher();
  CCallWatcher(const CCallWatcher&) = delete;
  CCallWatcher& operator=(const CCallWatcher&) = delete;

  // Opens or creates the two events (auto reset, not signalled) and starts the thread.
  bool Start(ce::HWND window);
  // Asks the thread to end and waits for it at most kJoinMs; true when it ended.
  bool Stop();
  bool Running() const { return thread_ != ce::HANDLE{}; }

 private:
  static ce::DWORD ThreadMain(void* self);
  ce::DWORD Watch();

  ce::HANDLE events_[2]{};
  ce::HANDLE thread_{};
  ce::HWND window_{};
  std::atomic<bool> stop_{true};
};

// What the player does with a call message: a call pauses a playing medium and remembers that
// it did; the end of the call resumes only what the call paused.
class CCallPause {
 public:
  // True when play/pause is to be toggled.
  bool OnCallStarted(bool playing);
  bool OnCallEnded();
  bool PausedByCall() const { return pausedByCall_; }

 private:
  bool pausedByCall_ = false;
};

}  // namespace kinolet
