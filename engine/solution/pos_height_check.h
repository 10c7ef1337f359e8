// Height and aid-consistency checks of the filter sanity step.
#pragma once
#include <cstdint>

#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Normalised squared offsets of the solution from the active aids (0 when an aid is not used).
struct PosAidStats {
  float north;
  float east;
  float height;
};
PosAidStats Pos_Calc_Aid_Stats(const PosEpochWork* w);

// North and east variances (each at least 1) of the horizontal aid from its along-track and
// cross-track variances and its angle.
void Pos_Get_Horiz_Aid_Var(const KfHorizAid& aid, float* var_north, float* var_east);

// Inputs of the height check; g is the height above the geoid in whole metres.
struct PosHeightCheckIn {
  uint8_t settings_mode;
  double g;
  float speed_3d;          // m/s
  uint8_t first_fix;       // 1 once a first fix exists
  uint32_t first_fix_age;  // ms
  float vert_var;          // m^2
  uint8_t rate_suspect;    // height moved away from the reference height too fast
  PosAidStats stats;
  float lim_horiz;   // l
  float lim_height;  // U
};
// 1 when the height passes.
int Pos_Height_Check_Passes(const PosHeightCheckIn& in);

// Height moving away from the reference height faster than the mode allows.
int Pos_Is_Height_Rate_Suspect(const PosState* st, const PosEpochWork* w, int range_count);

// How far the height g (m above mean sea level) lies below the lowest ground: 0 at or above it.
// Land below sea level is no fault: only a solution below the lowest ground is known wrong.
double Pos_Depth_Below_Ground(double g);

// Consecutive-epoch counter of a height below the lowest ground with few ephemeris-based channels
// of small innovation. Returns 1 when the below-ground repair applies this epoch.
int Pos_Count_Below_Geoid(double g, int good_chans, uint8_t* counter);

// Range channels of ephemeris-based SVs whose innovation is below 70 m.
int Pos_Count_Good_Eph_Chans(const PosState* st, const PosEpochWork* w);
