/*
 * Waits on a worker thread for named events and mutes, restores or restarts the player to match.
 * Start creates a stop event and the thread, Main serves the events until the stop event is set,
 * and Stop sets it and waits for the thread to end, so the player must live until then.
 */
#include "media/tunedeck/player/media_events.h"

#include "ce/kernel.h"

namespace tunedeck {

bool CMediaEventThread::Start(CGraphPlayer& player) {
  Stop();
  m_player = &player;
  m_stop = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  if (!m_stop) return false;
  m_thread = ce::CreateThread(nullptr, 0, &CMediaEventThread::Main, this, 0, nullptr);
  if (!m_thread) {
    ce::CloseHandle(m_stop);
    m_stop = ce::HANDLE{};
    return false;
  }
  return true;
}

void CMediaEventThread::Stop() {
  if (m_thread) {
    ce::SetEvent(m_stop);
    // The handles are closed only after the thread has ended, since Main still waits on m_stop.
    // Called from that thread itself, this wait would never return.
    ce::WaitForSingleObject(m_thread, ce::INFINITE);
    ce::CloseHandle(m_thread);
    m_thread = ce::HANDLE{};
  }
  if (m_stop) {
    ce::CloseHandle(m_stop);
    m_stop = ce::HANDLE{};
  }
}

ce::DWORD CMediaEventThread::Main(ce::LPVOID param) {
  auto& self = *static_cast<CMediaEventThread*>(param);
  CGraphPlayer& player = *self.m_player;
  // The four media events in their order, then the owner's stop.
  const ce::HANDLE events[5] = {
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventBtPause),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventBtPlay),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventVeroPause),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventVeroPlay),
      self.m_stop,
  };
  for (bool running = true; running;) {
    const ce::DWORD which = ce::WaitForMultipleObjects(5, events, ce::FALSE, ce::INFINITE) - ce::WAIT_OBJECT_0;
    switch (which) {
      case 0:
      case 2:
        player.SetVolume(0.0);  // silent while it keeps playing
        break;
      case 1:
        // A player that is paused or stopped stays so: only a playing one is paused and run again.
        if (player.SetVolume(1.0) && player.GetState() == kPlaying) {
          ce::Sleep(100);
          player.Pause();
          ce::Sleep(100);
          player.Play();
          ce::Sleep(100);
        }
        break;
      case 3:
        player.SetVolume(1.0);
        break;
      case 4:
        running = false;
        break;
      default:
        break;  // anything else: wait again
    }
  }
  // Just the four events made here; m_stop belongs to Stop, which closes it after its wait.
  for (int i = 0; i < 4; ++i) {
    if (events[i]) ce::CloseHandle(events[i]);
  }
  return 0;
}

}  // namespace tunedeck
