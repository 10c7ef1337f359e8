/*
 * Gives tests an orbit state computed by the engine's own code from the simulator's ephemerides:
 * EngineSvState builds the state, and EngineSvAt then evaluates it at an exact time.
 */
#include "tools/bbsim/tests/sky_fixture.h"

#include <cmath>

#include "engine/navmsg/nav_eph_decode.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/testsupport/nav_encoder.h"

bool EngineSvState(const bbsim::SkyScenario& sky, int prn, int week, double tow, SvState* out) {
  const RinexNavEph* e = bbsim::Sim_Select_Eph(sky.Nav().eph, prn, week, tow);
  if (e == nullptr) return false;
  RawEphRecord rec{};
  if (!NavEnc_Raw_Eph_From_Rinex(*e, static_cast<uint32_t>(tow / 6.0), &rec)) return false;
  SvEphemeris eph{};
  if (Nav_Decode_Eph_Words(week, static_cast<int32_t>(tow), &rec, &eph) == 0) return false;
  eph.sv = static_cast<uint8_t>(prn);
  // Success is 0 here, while the decoder above returns 0 on failure and Sv_Propagate_State below
  // returns 1 on success.
  return Sv_Calc_State(kSvSourceEphemeris, 0, week, static_cast<int32_t>(std::floor(tow)), &eph, out) == 0;
}

bool EngineSvAt(const SvState& st, int week, double t, SvStateAtTime* out) {
  return Sv_Propagate_State(600, week, t, 0.0, &st, out) == 1;  // range 0: exactly at t
}
