// One filter epoch: reset check, propagation, time update, process noise and 12 channel
// updates (8 pseudoranges, 4 range rates) on the 9-state U-D filter.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/solution/kf_meas_row.h"
#include "engine/solution/kf_process_noise.h"
#include "engine/solution/kf_reset.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_dyn_model.h"

static void BM_FilterEpoch(benchmark::State& state) {
  PosState st;
  Pos_Init_State(&st, 50.0, 1, 5, 3);
  PosSolution sol{};
  sol.rot[0][2] = 1.0f;
  sol.rot[1][1] = 1.0f;
  sol.rot[2][0] = -1.0f;
  KfVariances var{};
  float acc[7] = {};
  Kf_Reset_Cov(1, st.dyn_mode, 1e-7f, 9, &st.kf.ud, &st.reset, acc, &var);
  float geom[12][7];
  for (int ch = 0; ch < 12; ++ch) {
    // Azimuths step by 0.52 rad, so twelve channels cover almost a full circle, and elevations run
    // from 0.2 to 1.3 rad. The first three entries form a unit vector.
    const double az = ch * 0.52, el = 0.2 + 0.1 * ch;
    geom[ch][0] = static_cast<float>(std::cos(el) * std::cos(az));
    geom[ch][1] = static_cast<float>(std::cos(el) * std::sin(az));
    geom[ch][2] = static_cast<float>(std::sin(el));
    geom[ch][3] = geom[ch][4] = geom[ch][5] = 0.0f;
    geom[ch][6] = 0.7f;
  }
  uint32_t tick = 1000;
  float row[KF_NUM_STATES + 1], f[KF_NUM_STATES + 1], b[KF_NUM_STATES + 1];
  for (auto _ : state) {
    // The tick counts milliseconds, so each pass moves the filter one second on: the first runs at
    // tick 2000 with a time of 2.0.
    tick += 1000;
    Kf_Propagate_State(tick, 1590, tick * 0.001, 9, 0, false, &sol);
    if (!Kf_Reset_Cov(1, st.dyn_mode, 1e-7f, 9, &st.kf.ud, &st.reset, acc, &var)) {
      Kf_Time_Update_UD(sol.dt, st.kf.ud.v);
      Kf_Add_Process_Noise(&sol, &st.dyn, &st.kf.ud, &st.reset, &var);
    }
    // The channel updates below change ud_work, not ud. The assignment after them makes the
    // updated covariance the start of the next pass.
    Kf_Copy_Cov(&st.kf);
    for (int ch = 0; ch < 12; ++ch) {
      // Channels 0 to 7 are rows of kind 1 with variance 25, a sigma of 5; channels 8 to 11 are
      // kind 2 with 0.04, a sigma of 0.2. The column after the states holds the fixed residual.
      Kf_Build_H_Row(ch < 8 ? 1 : 2, geom[ch], 1.0f, row);
      row[KF_NUM_STATES] = 0.5f;
      float alpha;
      Kf_Update_Scalar(st.kf.ud_work.v, st.kf.dx, &st.kf.innov, KF_NUM_STATES, ch < 8 ? 25.0f : 0.04f, row, f, b,
                       &alpha, 1e20f);
    }
    st.kf.ud = st.kf.ud_work;
    benchmark::DoNotOptimize(st.kf.dx);
  }
}
BENCHMARK(BM_FilterEpoch);
