// U-D factored covariance of the position filter and its working block.
#pragma once
#include <cstdint>

constexpr int KF_NUM_STATES = 9;
constexpr int KF_UD_SIZE = KF_NUM_STATES * (KF_NUM_STATES + 1) / 2;  // 45

// Filter state indices.
enum : int {
  KF_ST_CLK_BIAS = 0,   // m
  KF_ST_CLK_DRIFT = 1,  // m/s
  KF_ST_TIME_TAG = 2,   // ms
  KF_ST_POS = 3,        // ECEF X, Y, Z (m), 3..5
  KF_ST_VEL = 6,        // ECEF X, Y, Z (m/s), 6..8
};

// Packed U-D factors: element (i, j), i <= j, 0-based, at j(j+1)/2 + i. The diagonal
// positions hold D, the others the strictly upper part of U (unit diagonal implied).
struct KfPackedUD {
  float v[KF_UD_SIZE];
};

constexpr int Kf_Packed_Index(int i, int j) { return j * (j + 1) / 2 + i; }

// Carried factors followed by the epoch's working block (kept contiguous and in this order).
struct KfState {
  KfPackedUD ud;            // carried factors
  KfPackedUD ud_work;       // working factors of the epoch's updates
  float dx[KF_NUM_STATES];  // error-state estimate of the epoch
  float innov;              // innovation of the last scalar update
};

// State variances as of the last reset or time update. Position and velocity are in the
// local frame, north, east, down.
struct KfVariances {
  float clk_bias;    // m^2
  float clk_drift;   // m^2/s^2
  float time_tag;    // ms^2
  float pos_ned[3];  // m^2
  float vel_ned[3];  // m^2/s^2
};
static_assert(sizeof(KfVariances) == 9 * sizeof(float));
