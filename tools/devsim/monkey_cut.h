// The monkey's power cuts: drawn where every run makes file operations, so that a drawn cut cuts.
#pragma once

#include <cstdint>
#include <string>

#include "tools/devsim/random_hand.h"

namespace devsim {

// The device second the hand starts at, once the launcher is up.
constexpr int kBootSeconds = 30;

// Where every run makes file operations (measured with --fs-log on the monkey's device): a fresh
// root's start copies the engine's files (83 operations at 3.5 s, after devsim's own install and
// the supervisor's first files); the engine first stores its state at 42.6 s (4 operations). The
// hand alone saves seldom: most runs save nothing else while it taps.
constexpr int kStartOpsFrom = 1;
constexpr int64_t kStartOps = 83;
constexpr int64_t kEngineStoreSecond = 42;
constexpr int64_t kEngineStoreOps = 4;
constexpr uint64_t kStartCutPercent = 40;  // the other cuts land in the hand's time
// A second cut inside the power-on's 1st or 2nd operation on the file the first cut was in: a
// save makes at least two on it (made and renamed, or written and renamed onto it).
constexpr int64_t kSecondCutOps = 2;

// The first run's --power-cut ("T+K", now and then ",keep=0"), the run ending at device second
// `end`: inside the start's copy of the engine's files, or inside the engine's first store of its
// state or whatever the hand saved before it.
std::string DrawPowerCut(SeededDraw& draw, int end);

}  // namespace devsim
