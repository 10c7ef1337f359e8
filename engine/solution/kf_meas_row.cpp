/*
 * Turns one channel's geometry into a row of the linearised measurement model, cleared first so
 * only the chosen kind's states carry coefficients.
 */
#include "engine/solution/kf_meas_row.h"

#include "engine/solution/kf_state.h"

void Kf_Build_H_Row(int kind, const float* geom, float t, float* row) {
  for (int i = 0; i < KF_NUM_STATES; ++i) row[i] = 0.0f;
  switch (kind) {
    case 1:
      row[KF_ST_CLK_BIAS] = 1.0f;
      row[KF_ST_TIME_TAG] = geom[6];
      for (int i = 0; i < 3; ++i) row[KF_ST_POS + i] = -geom[i];
      break;
    case 2:
      row[KF_ST_CLK_DRIFT] = 1.0f;
      for (int i = 0; i < 3; ++i) row[KF_ST_VEL + i] = -geom[i];
      break;
    case 3:
      // Over t = 0.2 s a drift of 1 m/s adds 0.2 m.
      row[KF_ST_CLK_DRIFT] = t;
      for (int i = 0; i < 3; ++i) {
        row[KF_ST_POS + i] = geom[3 + i];
        row[KF_ST_VEL + i] = -geom[i] * t;
      }
      break;
    default:
      break;
  }
}
