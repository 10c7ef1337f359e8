#include "tools/bbsim/tests/sky_fixture.h"

#include <cmath>

#include "engine/measure/nav_eph_decode.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/testsupport/nav_encoder.h"

bool EngineSvState(const bbsim::SkyScenario& sky, int prn, int week, double tow, SvState* out) {
  const RinexNavEph* e = bbsim::Sim_Select_Eph(sky.Nav().eph, prn, week, tow);
  if (e == nullptr) return false;
  NavEncEph enc;
  NavEnc_From_Rinex(*e, &enc);
  NavEncSubframe sf[3];
  NavEnc_Ephemeris(enc, static_cast<uint32_t>(tow / 6.0), sf);
  SubframeWords words[3];
  for (int i = 0; i < 3; ++i)
    if (NavEnc_Decode_Subframe(sf[i], &words[i]) != 0) return false;
  RawEphRecord rec{};
  NavEnc_To_Raw_Eph(words, &rec);
  SvEphemeris eph{};
  if (Nav_Decode_Eph_Words(week, static_cast<int32_t>(tow), &rec, &eph) == 0) return false;
  eph.sv = static_cast<uint8_t>(prn);
  return Sv_Calc_State(kSvSourceEphemeris, 0, week, static_cast<int32_t>(std::floor(tow)), &eph, out) == 0;
}

bool EngineSvAt(const SvState& st, int week, double t, SvStateAtTime* out) {
  return Sv_Propagate_State(600, week, t, 0.0, &st, out) == 1;  // range 0: exactly at t
}
