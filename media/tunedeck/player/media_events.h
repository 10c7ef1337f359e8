// The media-event thread: lowers and restores the music when the phone or the navigation
// program needs the loudspeaker ("EventBtLetMp3Pause" / "EventBtLetMp3Play",
// "EventVeroLetMp3Pause" / "EventVeroLetMp3Play").
#pragma once

#include "ce/types.h"
#include "media/tunedeck/player/graph_player.h"

namespace tunedeck {

inline constexpr char16_t kEventBtPause[] = u"EventBtLetMp3Pause";
inline constexpr char16_t kEventBtPlay[] = u"EventBtLetMp3Play";
inline constexpr char16_t kEventVeroPause[] = u"EventVeroLetMp3Pause";
inline constexpr char16_t kEventVeroPlay[] = u"EventVeroLetMp3Play";

// One media-event thread for a player, owned by the window that started it: the thread ends
// (after the change it is making) when its owner goes, before the player does.
class CMediaEventThread {
 public:
  CMediaEventThread() = default;
  ~CMediaEventThread() { Stop(); }
  CMediaEventThread(const CMediaEventThread&) = delete;
  CMediaEventThread& operator=(const CMediaEventThread&) = delete;

  bool Start(CGraphPlayer& player);
  void Stop();
  bool Running() const { return static_cast<bool>(m_thread); }

 private:
  static ce::DWORD Main(ce::LPVOID self);

  CGraphPlayer* m_player = nullptr;
  ce::HANDLE m_stop{};
  ce::HANDLE m_thread{};
};

}  // namespace tunedeck
