/*
 * Decides between replaying and advancing when a medium ends, marking the item played first, which
 * OpensPaused later relies on.
 */
#include "media/kinolet/screens/completion_rules.h"

namespace kinolet {
namespace {

constexpr int32_t kRepeatOnce = 1;
constexpr int32_t kRepeatQueue = 2;
constexpr int32_t kRepeatItem = 4;
constexpr int32_t kAudio = 2;
constexpr int64_t kUnitsPerMs = 10000;

}  // namespace

CompletionAction CCompletionRules::OnComplete(uint32_t nowMs, IPlayerEnginePort& engine, CNowPlayingList& queue,
                                              bool backgroundPlay) {
  // The unsigned difference stays right when the millisecond counter wraps. An ignored notice does
  // not renew last_.
  if (engine.HasVideo() && last_ && nowMs - *last_ < kRepeatNoticeMs) return CompletionAction::kIgnored;
  last_ = nowMs;
  if (CMediaItem* current = queue.GetCurrent()) current->SetPlayed(true);
  const int32_t repeat = queue.GetRepeatMode();
  if (repeat == kRepeatItem || (repeat == kRepeatQueue && queue.GetItemCount() == 1)) {
    // A duration of 9990000 is 999 ms and takes the stop; 10000000 is 1000 ms and is rewound.
    if (engine.GetDuration() / kUnitsPerMs < 1000) {
      engine.Stop();
    } else {
      engine.SetPositions(0);
    }
    engine.Run();
    return CompletionAction::kReplay;
  }
  engine.Stop();
  queue.Advance();
  if (backgroundPlay) {
    // The bound ends the search in a queue of videos only.
    for (int32_t tries = 1; tries < queue.GetItemCount(); ++tries) {
      const CMediaItem* current = queue.GetCurrent();
      if (current == nullptr || current->GetMediaType() == kAudio) break;
      queue.Advance();
    }
  }
  return CompletionAction::kAdvance;
}

bool OpensPaused(const CNowPlayingList& queue) { return queue.GetRepeatMode() == kRepeatOnce && queue.AllPlayed(); }

}  // namespace kinolet
