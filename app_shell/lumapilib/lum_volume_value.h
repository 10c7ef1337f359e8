// Volume step <-> the 32-bit value of both channels.
#pragma once

#include <cstdint>

inline constexpr uint32_t kLumVolumePerStep = 6553;

// ((step x 6553) mod 65536) in both halves.
inline constexpr uint32_t Lum_Volume_Value(uint32_t step) { return ((step * kLumVolumePerStep) % 65536u) * 65537u; }
// The low half divided by 6553.
inline constexpr uint32_t Lum_Volume_Step(uint32_t value) { return (value & 0xFFFFu) / kLumVolumePerStep; }

static_assert(Lum_Volume_Value(10) == (65530u | (65530u << 16)));
