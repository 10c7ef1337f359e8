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

// Thread procedure; the parameter is the CGraphPlayer. Never returns (ends with the process).
ce::DWORD MediaEventThread(ce::LPVOID player);
// Starts one such thread for the player; the handle is closed at once.
bool StartMediaEventThread(CGraphPlayer& player);

}  // namespace tunedeck
