// The time zones the map selects: 34 biases (UTC = local time + bias, minutes), the zone a
// map offset selects, and the offset text shown for a bias.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace applets {

inline constexpr std::array<int32_t, 34> kZoneBiases = {
    0,    60,   120,  180,  210,  240,  270,  300,  360,  420,  480,  540,  600,  660,  720,  -780, -720,
    -660, -600, -570, -540, -480, -420, -390, -360, -345, -330, -300, -270, -240, -210, -180, -120, -60};

// The first zone whose bias equals `bias`; 0 (GMT) when none does.
int ZoneIndexOfBias(int32_t bias);
// The zone of a map offset: offset / step, 33 from 34 steps on.
int ZoneIndexOfOffset(int offset, int step);
// (committed + dx) modulo width, in 0..width-1.
int WrapMapOffset(int committed, int dx, int width);
// "GMT-03:30" for 210, "GMT+05:45" for -345, "GMT+00:00" for 0.
std::u16string ZoneOffsetText(int32_t bias);

}  // namespace applets
