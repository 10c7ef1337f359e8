// The player's speed ladder: fast forward 2x ... 32x and fast rewind -2x ... -32x through the
// file reader, the way back to normal speed, and play/pause at any speed.
#pragma once

#include <cstdint>
#include <functional>

#include "media/kinolet/screens/player_engine_port.h"

namespace kinolet {

class CTrickPlay {
 public:
  static constexpr int32_t kMaxSpeed = 32;

  explicit CTrickPlay(IPlayerEnginePort& engine) : engine_(engine) {}

  int32_t Speed() const { return speed_; }
  // Video whose container refuses trick play (formats 16 and 32): forward and rewind do nothing.
  void SetRefused(bool refused) { refused_ = refused; }
  bool Refused() const { return refused_; }

  void FastForward();
  void FastRewind();
  // Back to speed 1, paused where the reader got to (nothing at speed 1).
  void NormalSpeed();
  // At speed 1: pause a running engine, else clear the played marks and run; at another speed
  // back to normal first, then run.
  void PlayPause();
  // The source reached an end during fast motion: normal speed, paused at the start.
  void EndOfFastMotion();

  // Called whenever the speed texts must be shown again.
  std::function<void()> onSpeedChanged;
  // Called before PlayPause runs a stopped or paused engine.
  std::function<void()> onClearPlayed;

 private:
  void Changed() {
    if (onSpeedChanged) onSpeedChanged();
  }
  IPlayerEnginePort& engine_;
  int32_t speed_ = 1;
  bool refused_ = false;
};

// Seeks at most once per second; the first one always passes.
class CSeekThrottle {
 public:
  static constexpr uint32_t kIntervalMs = 1000;
  bool Allow(uint32_t nowMs);

 private:
  bool sought_ = false;
  uint32_t last_ = 0;
};

}  // namespace kinolet
