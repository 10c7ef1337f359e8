#include "media/tunedeck/player/media_events.h"

#include "ce/kernel.h"

namespace tunedeck {

ce::DWORD MediaEventThread(ce::LPVOID param) {
  auto& player = *static_cast<CGraphPlayer*>(param);
  const ce::HANDLE events[4] = {
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventBtPause),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventBtPlay),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventVeroPause),
      ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventVeroPlay),
  };
  for (;;) {
    const ce::DWORD which = ce::WaitForMultipleObjects(4, events, ce::FALSE, ce::INFINITE) - ce::WAIT_OBJECT_0;
    switch (which) {
      case 0:
      case 2:
        player.SetVolume(0.0);  // silent while it keeps playing
        break;
      case 1:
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
      default:
        break;  // anything else: wait again
    }
  }
}

bool StartMediaEventThread(CGraphPlayer& player) {
  const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &MediaEventThread, &player, 0, nullptr);
  if (!thread) return false;
  ce::CloseHandle(thread);
  return true;
}

}  // namespace tunedeck
