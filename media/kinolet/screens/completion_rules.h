// What the player does at the end of a medium, and whether the current item opens paused.
#pragma once

#include <cstdint>
#include <optional>

#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/player_engine_port.h"

namespace kinolet {

enum class CompletionAction {
  kIgnored,  // a repeated notice of video within a second
  kReplay,   // the same item plays again
  kAdvance,  // the queue moved on: open and play the current item (500 ms later)
};

class CCompletionRules {
 public:
  static constexpr uint32_t kRepeatNoticeMs = 1000;

  // repeat 4, or repeat 2 with one item: replay (from the start; a medium shorter than a
  // second is stopped first). Otherwise stop and advance once, or in background play past
  // every video to the next audio item (at most once round the queue).
  CompletionAction OnComplete(uint32_t nowMs, IPlayerEnginePort& engine, CNowPlayingList& queue, bool backgroundPlay);

 private:
  std::optional<uint32_t> last_;
};

// Play once (repeat 1) with every item played: the current item opens paused.
bool OpensPaused(const CNowPlayingList& queue);

}  // namespace kinolet
