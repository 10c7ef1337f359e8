// The whole real MSAS log run through the SBAS stage second by second, as the
// engine would see one GEO: the store fills with masks, fast, long-term and
// ionospheric corrections after the minutes a real receiver needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/sbas/sbas_stage.h"
#include "engine/sbas/tests/sbas_scene.h"
#include "engine/sbas/tests/sbas_test_util.h"

namespace {

struct Firsts {
  int mask = -1, degr = -1, params = -1, fast = -1, lt = -1, iono = -1, full = -1;
};

void Mark(int* slot, int sec) {
  if (*slot < 0) *slot = sec;
}

Firsts Replay(int geo, SbasStore* s, int* n_full_at_end) {
  std::vector<SbasLogEntry> log;
  int bad = 0;
  std::string err;
  SceneIodes iodes;
  Firsts f;
  if (!SbasLog_Read_File(Data_Path("ubx_20080526.sbs"), &log, &bad, &err) ||
      !Scene_Read_Iodes(Data_Path("ubx_20080526.nav"), &iodes)) {
    f.mask = -2;
    return f;
  }
  Sbas_Init_Store(s);
  SbasIonoWork iono;
  Sbas_Init_Iono_Work(&iono);
  SbasEpochWork work;
  const double tow0 = 107965.0;
  size_t next = 0;
  for (int sec = 0; sec <= 240; ++sec) {
    const double tow = tow0 + sec;
    const uint32_t tick = 1000000u + static_cast<uint32_t>(sec) * 1000u;
    SbasMsgBatch batch{};
    for (; next < log.size() && log[next].tow <= tow; ++next) {
      if (log[next].prn != geo || batch.count >= kSbasMaxMsgsPerEpoch) continue;
      batch.msg[batch.count++] = Record_From_Entry(log[next], tick - 100);
    }
    batch.tick = tick;
    SbasEpochInput in;
    Scene_Fill_Input(iodes, tow, tick, &in);
    Sbas_Run_Epoch(&iono, &work, batch, in, s);
    if (s->mask.iodp != kSbasNone) Mark(&f.mask, sec);
    if (s->degr.iodp != kSbasNone) Mark(&f.degr, sec);
    if (s->params.valid) Mark(&f.params, sec);
    int full = 0;
    for (int c = 0; c < kSbasChannels; ++c) {
      if (s->chan.fast_valid[c]) Mark(&f.fast, sec);
      if (s->chan.lt_valid[c]) Mark(&f.lt, sec);
      if (s->chan.iono_valid[c]) Mark(&f.iono, sec);
      if (s->chan.corr_valid[c] && s->chan.var_computed[c] && s->chan.iono_valid[c]) {
        Mark(&f.full, sec);
        ++full;
      }
    }
    *n_full_at_end = full;
  }
  return f;
}

class SbasReplay : public ::testing::TestWithParam<int> {};

TEST_P(SbasReplay, CorrectionsArriveAfterMinutes) {
  SbasStore s;
  int full_end = 0;
  const Firsts f = Replay(GetParam(), &s, &full_end);
  if (f.mask == -2) GTEST_SKIP() << "data missing under " << NAV_DATA_DIR << "/gnss";
  std::printf(
      "GEO %d: mask %d s, type 7 %d s, type 10 %d s, fast %d s, long-term %d s, iono %d s, "
      "complete %d s; channels complete at the end %d\n",
      GetParam(), f.mask, f.degr, f.params, f.fast, f.lt, f.iono, f.full, full_end);
  // The mask comes within its 60-s broadcast cycle; fast corrections need the
  // mask, type 7 and type 10 first, so no channel is corrected in the first
  // half minute; the ionospheric grid needs the IGP masks and delays.
  EXPECT_GE(f.mask, 0);
  EXPECT_LT(f.mask, 60);
  EXPECT_GE(f.fast, f.mask);
  EXPECT_GE(f.fast, f.degr);
  EXPECT_GE(f.fast, f.params);
  EXPECT_GT(f.fast, 20);
  EXPECT_GE(f.lt, 0);
  EXPECT_GT(f.iono, 60);
  EXPECT_GT(f.full, 60);
  EXPECT_LT(f.full, 240);
  EXPECT_GT(full_end, 0);
  // Stored contents at the end of the log.
  EXPECT_EQ(s.mask.iodp, 2);
  EXPECT_EQ(s.mask.count, 34);
  EXPECT_EQ(s.params.valid, 1);
  EXPECT_EQ(s.geo.valid, 1);
  EXPECT_EQ(s.geo.prn, GetParam());
  int bands = 0;
  for (const auto& b : s.band) bands += b.band != kSbasFreeBand && b.iodi != kSbasNone;
  EXPECT_GE(bands, 1);
  for (int c = 0; c < kSbasChannels; ++c) {
    if (!s.chan.corr_valid[c]) continue;
    EXPECT_LT(std::fabs(s.chan.total_corr[c]), 50.0f) << c;
    if (s.chan.var_computed[c]) {
      EXPECT_GT(s.chan.corr_var[c], 0.0f) << c;
    }
  }
  for (int c = 0; c < kSbasChannels; ++c) {
    if (!s.chan.iono_valid[c]) continue;
    EXPECT_LT(s.chan.iono_corr[c], 0.0f) << c;
    EXPECT_GT(s.chan.iono_corr[c], -40.0f) << c;
    EXPECT_GT(s.chan.iono_var[c], 0.0f) << c;
  }
}

// IS-GPS-200 single-frequency model, as an independent yardstick: slant delay
// in metres for elevation/azimuth (semicircles) at (lat, lon) (semicircles).
double Klobuchar_Slant(const double a[4], const double b[4], double el, double az, double lat, double lon, double tow) {
  const double psi = 0.0137 / (el + 0.11) - 0.022;
  double phi = lat + psi * std::cos(az * M_PI);
  phi = std::fmax(-0.416, std::fmin(0.416, phi));
  const double lam = lon + psi * std::sin(az * M_PI) / std::cos(phi * M_PI);
  const double phim = phi + 0.064 * std::cos((lam - 1.617) * M_PI);
  double t = std::fmod(4.32e4 * lam + tow, 86400.0);
  if (t < 0) t += 86400.0;
  const double f = 1.0 + 16.0 * std::pow(0.53 - el, 3);
  double amp = a[0] + phim * (a[1] + phim * (a[2] + phim * a[3]));
  double per = b[0] + phim * (b[1] + phim * (b[2] + phim * b[3]));
  amp = std::fmax(amp, 0.0);
  per = std::fmax(per, 72000.0);
  const double x = 2 * M_PI * (t - 50400.0) / per;
  const double d = std::fabs(x) < 1.57 ? 5e-9 + amp * (1 - x * x / 2 + x * x * x * x / 24) : 5e-9;
  return f * d * 299792458.0;
}

// The log's navigation file carries no ionosphere parameters; those of the
// 2010-07-01 broadcast file (also a solar-minimum year) give the yardstick. The
// SBAS grid delays must be of the same order of magnitude.
TEST(SbasReplayIono, GridDelayComparableToKlobuchar) {
  SbasStore s;
  int full_end = 0;
  const Firsts f = Replay(129, &s, &full_end);
  if (f.mask == -2) GTEST_SKIP() << "data missing under " << NAV_DATA_DIR << "/gnss";
  const double alpha[4] = {0.4657e-08, 0.1490e-07, -0.5960e-07, -0.1192e-06};
  const double beta[4] = {0.8192e+05, 0.8192e+05, -0.6554e+05, -0.5243e+06};
  int compared = 0;
  for (int c = 0; c < kSbasChannels; ++c) {
    if (!s.chan.iono_valid[c]) continue;
    const SbasSceneSv* sv = nullptr;
    for (const auto& x : kSceneSvs) {
      if (x.sv == s.chan_sv[c]) sv = &x;
    }
    ASSERT_NE(sv, nullptr);
    const double klob = Klobuchar_Slant(alpha, beta, sv->el / 180.0, sv->az / 180.0, kSceneLatDeg / 180.0,
                                        kSceneLonDeg / 180.0, 108205.0);
    const double grid = -s.chan.iono_corr[c];
    std::printf("SV %2d el %2d az %3d: SBAS grid %.2f m, Klobuchar %.2f m\n", sv->sv, sv->el, sv->az, grid, klob);
    EXPECT_GT(grid, klob / 4) << "SV " << sv->sv;
    EXPECT_LT(grid, klob * 4) << "SV " << sv->sv;
    ++compared;
  }
  EXPECT_GE(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(BothGeos, SbasReplay, ::testing::Values(129, 137));

}  // namespace
