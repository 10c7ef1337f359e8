// Satellite positions and clocks from the broadcast ephemerides of 2010-07-01,
// through the encoder and the engine's decoder and orbit code, against the IGS
// final orbits of the same day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/sv_state.h"
#include "tools/testsupport/tests/data_path.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/sp3_orbit.h"

namespace {

constexpr double kC = 299792458.0;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Engine ephemeris of a RINEX record, through encoder and decoder, at (week, sow).
int DecodeViaEngine(const RinexNavEph& r, int week, int sow, SvEphemeris* eph) {
  RawEphRecord rec{};
  if (!NavEnc_Raw_Eph_From_Rinex(r, 0, &rec)) return 0;
  const int ok = Nav_Decode_Eph_Words(week, sow, &rec, eph);
  eph->sv = static_cast<uint8_t>(r.prn);
  return ok;
}

// Healthy record of the SV with toe nearest to the time (within 2 h).
const RinexNavEph* Select(const RinexNavFile& nav, int prn, int week, double tow) {
  const RinexNavEph* best = nullptr;
  double best_dt = 7200.0;
  for (const RinexNavEph& r : nav.eph) {
    if (r.prn != prn || r.health != 0) continue;
    const double dt = std::fabs((week - static_cast<int>(r.week)) * 604800.0 + tow - r.toe);
    if (dt <= best_dt) {
      best_dt = dt;
      best = &r;
    }
  }
  return best;
}

}  // namespace

TEST(BroadcastVsPrecise, Brdc1820AgainstIgs15904) {
  if (!HaveGnssData("brdc1820.10n") || !HaveGnssData("igs15904.sp3"))
    GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n") << " or igs15904.sp3";
  RinexNavFile nav;
  Sp3File sp3;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &nav, &err)) << err;
  ASSERT_TRUE(Sp3_Read(GnssDataFile("igs15904.sp3"), &sp3, &err)) << err;

  // An SV flagged unhealthy in any record of the day is left out: PRN 25 (in
  // check-out all day) and PRN 1, whose healthy records from 06:00 describe a
  // different orbit than the IGS G01 (which also has no clock all day).
  bool unhealthy[33] = {};
  for (const RinexNavEph& r : nav.eph) {
    if (r.health != 0) unhealthy[r.prn] = true;
  }
  EXPECT_TRUE(unhealthy[1] && unhealthy[25]);

  std::vector<double> pos_err, prop_err, clk_err;
  int unusable = 0;
  for (const Sp3Epoch& ep : sp3.epochs) {
    const int tow = static_cast<int>(ep.tow);
    for (const Sp3Entry& s : ep.sats) {
      if (s.sys != 'G' || !s.pos_valid || s.prn < 1 || s.prn > 32 || unhealthy[s.prn]) continue;
      const RinexNavEph* r = Select(nav, s.prn, ep.week, ep.tow);
      if (r == nullptr) continue;  // unhealthy SVs (PRN 25 all day) have no record
      SvEphemeris eph{};
      if (!DecodeViaEngine(*r, ep.week, tow, &eph)) {
        ++unusable;
        continue;
      }
      SvState st{};
      Sv_Calc_State(kSvSourceEphemeris, 0, ep.week, tow, &eph, &st);
      pos_err.push_back(std::hypot(st.pos[0] - s.pos[0], st.pos[1] - s.pos[1], st.pos[2] - s.pos[2]));

      // A state computed 15 s ahead and propagated back to the epoch, as the engine uses it.
      SvState ahead{};
      Sv_Calc_State(kSvSourceEphemeris, 0, ep.week, tow + 15, &eph, &ahead);
      SvStateAtTime at{};
      ASSERT_EQ(Sv_Propagate_State(600, ep.week, ep.tow, 0.0, &ahead, &at), 1);
      prop_err.push_back(std::hypot(at.pos[0] - s.pos[0], at.pos[1] - s.pos[1], at.pos[2] - s.pos[2]));

      if (s.clock_valid) {
        // IGS clocks refer to the ionosphere-free combination like af0 and leave out the
        // periodic relativistic term: remove the L1 C/A group delay and that term
        // (-2 r.v / c^2) from the engine's clock bias.
        const double rel = -2.0 * (st.pos[0] * st.vel[0] + st.pos[1] * st.vel[1] + st.pos[2] * st.vel[2]) / (kC * kC);
        const double broadcast = st.clock_bias + eph.tgd - rel;
        clk_err.push_back(broadcast - s.clock);
      }
    }
  }
  ASSERT_GT(pos_err.size(), 2500u);
  EXPECT_EQ(unusable, 0);
  const double med = Median(pos_err);
  std::printf("broadcast vs IGS final, 3-D: n=%zu median %.3f m, 95%% %.3f m, max %.3f m\n", pos_err.size(), med,
              Percentile(pos_err, 0.95), Percentile(pos_err, 1.0));
  std::printf("propagated from +15 s: median %.3f m, max %.3f m\n", Median(prop_err), Percentile(prop_err, 1.0));
  EXPECT_LT(med, 3.0);
  EXPECT_LT(Percentile(pos_err, 0.95), 6.0);
  EXPECT_LT(std::fabs(Median(prop_err) - med), 0.05);

  // Clock: the IGS time scale differs from GPS time by a common offset, so compare
  // after removing the median over all satellites and epochs.
  ASSERT_GT(clk_err.size(), 2000u);
  const double common = Median(clk_err);
  std::vector<double> clk_abs;
  for (double c : clk_err) clk_abs.push_back(std::fabs(c - common) * kC);
  std::printf("clock: n=%zu common offset %.3f ns, median |diff| %.3f m, 95%% %.3f m\n", clk_err.size(), common * 1e9,
              Median(clk_abs), Percentile(clk_abs, 0.95));
  EXPECT_LT(std::fabs(common) * kC, 10.0);
  EXPECT_LT(Median(clk_abs), 2.0);
}
