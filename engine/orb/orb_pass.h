// Entry points of the engine thread (ephemerides in, extended ephemerides out) and the
// prediction pass of the extension thread, one satellite per call.
#pragma once

#include <cstdint>

#include "engine/orb/orb_broadcast.h"

struct OrbContext;

namespace orb::pass {
// Each newer archived ephemeris (entries lie two hours apart) is fitted anew: a fit costs
// milliseconds, and a prediction left on ephemerides hours old is metres worse the next day.
inline constexpr int32_t kNewFitGap = 7200;
inline constexpr int32_t kSpanExpiry = 172800;
inline constexpr int32_t kPredictionExpiry = 288000;
inline constexpr int kMaxDays = 3;
}  // namespace orb::pass

// Module week of a receiver's full GPS week: 1024 off from 1024 on.
int Orb_Module_Week(int week);

// Archives a changed broadcast ephemeris. Always 0.
int Orb_Put_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]);
int Orb_Accept_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]);
// Satellites with prediction work due (0-32).
int Orb_Get_Due_Count(OrbContext& ctx, int week, int seconds);
int Orb_Count_Due(OrbContext& ctx, int week, int seconds);
// One satellite of the pass: 0 call again, 1 pass over without work (or disabled).
int Orb_Run_Step(OrbContext& ctx, int week, int seconds);
int Orb_Step_Pass(OrbContext& ctx, int week, int seconds);
// Hours of prediction left per satellite; 0 (all zero) when disabled.
int Orb_Get_Avail(OrbContext& ctx, int week, int seconds, uint8_t hours[32]);
int Orb_Read_Avail(OrbContext& ctx, int week, int seconds, uint8_t hours[32]);
// The 48-byte record of a satellite; 1, or 0 with the output zero.
int Orb_Get_Ext_Eph(OrbContext& ctx, int sv, int week, int seconds, uint8_t record[48]);

// Plans and runs one satellite's prediction: 0 none or failed, 1-3 days predicted.
int Orb_Predict_Sv(OrbContext& ctx, int sv, int week, int seconds, int budget);
