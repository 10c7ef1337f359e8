// A person's hand at random, from a seed: taps, drags and key presses over what the screen
// shows, weighted to the controls on it, with some taps anywhere. Every step is a pure
// function of the seed, the step's number and the windows on screen, so a seed replays.
#pragma once

#include <cstdint>
#include <string>

namespace ce::sim {
class Device;
}

namespace devsim {

// SplitMix64: one 64-bit state, the same numbers on every machine and build.
class SeededDraw {
 public:
  explicit SeededDraw(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // 0..n-1 (0 for n 0).
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  // lo..hi, both in.
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Below(static_cast<uint64_t>(hi - lo + 1)));
  }
  // True `percent` times in a hundred.
  bool Chance(uint64_t percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// Does the step-th step of the hand of `seed` on the device's screen (width x height) and says
// what it did ("tap X,Y on CLASS", "drag X,Y-X,Y", "key VK"). On a guest thread of the device
// (the boot's timeline); takes device time as a hand does.
std::string RandomHandStep(ce::sim::Device& device, uint64_t seed, uint64_t step, int width, int height);

}  // namespace devsim
