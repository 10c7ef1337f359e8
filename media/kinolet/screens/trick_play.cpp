/*
 * Steps the play speed by doubling and drives the engine port to match. Speed 1 is normal,
 * positive values from 2 run forward and negative ones backward. Leaving normal speed carries the
 * engine's position over to the file reader, and coming back carries the reader's position to the
 * engine.
 */
#include "media/kinolet/screens/trick_play.h"

namespace kinolet {

void CTrickPlay::FastForward() {
  if (refused_ || !engine_.HasFileReader()) return;
  const bool fromNormal = speed_ == 1;
  int64_t position = 0;
  if (fromNormal) {
    engine_.Pause();
    position = engine_.GetCurrentPosition();
  }
  engine_.Stop();
  engine_.StartRender();
  engine_.EnableTrickPlay(true);
  if (fromNormal) engine_.SetReaderPosition(position);
  // From rewind the ladder starts again at 2. At 32 the next step would be 64, so PlayPause, which
  // still sees 32, returns to normal speed and runs.
  const int32_t next = speed_ < 1 ? 2 : speed_ * 2;
  if (next > kMaxSpeed) {
    PlayPause();
    return;
  }
  speed_ = next;
  engine_.SetPlaySpeed(IPlayerEnginePort::kSpeedForward, speed_);
  Changed();
}

void CTrickPlay::FastRewind() {
  if (refused_ || !engine_.HasFileReader()) return;
  const bool fromNormal = speed_ == 1;
  int64_t position = 0;
  if (fromNormal) {
    engine_.Pause();
    position = engine_.GetCurrentPosition();
    if (position <= 0) return;  // nothing before the start
  }
  engine_.Stop();
  engine_.EnableTrickPlay(false);
  if (fromNormal) engine_.SetReaderPosition(position);
  const int32_t next = speed_ < 0 ? speed_ * 2 : -2;
  if (next < -kMaxSpeed) {
    PlayPause();
    return;
  }
  speed_ = next;
  engine_.StartRender();
  engine_.SetPlaySpeed(IPlayerEnginePort::kSpeedBackward, -speed_);
  Changed();
}

void CTrickPlay::NormalSpeed() {
  if (speed_ == 1) return;
  // Read first, while the reader still holds the place fast motion reached; it becomes the
  // engine's position below.
  const int64_t position = engine_.GetReaderPosition();
  speed_ = 1;
  engine_.SetPlaySpeed(IPlayerEnginePort::kSpeedNormal, 1);
  engine_.SetPositions(position);
  engine_.Pause();
  Changed();
}

void CTrickPlay::PlayPause() {
  if (speed_ == 1) {
    if (engine_.GetState() == IPlayerEnginePort::kRunning) {
      engine_.Pause();
      return;
    }
    if (onClearPlayed) onClearPlayed();
    engine_.Run();
    return;
  }
  NormalSpeed();
  engine_.Run();
}

void CTrickPlay::EndOfFastMotion() {
  speed_ = 1;
  Changed();
  engine_.SetPlaySpeed(IPlayerEnginePort::kSpeedNormal, 1);
  engine_.Pause();
  engine_.SetPositions(0);
}

bool CSeekThrottle::Allow(uint32_t nowMs) {
  // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x200 is 768
  // ms, which is refused.
  if (sought_ && nowMs - last_ < kIntervalMs) return false;
  sought_ = true;
  last_ = nowMs;
  return true;
}

}  // namespace kinolet
