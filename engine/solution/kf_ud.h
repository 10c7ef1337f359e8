// U-D factored Kalman filter: packed factors, Bierman scalar update, rank-one update,
// transition of the factors and variance read-out. State indices here are 0-based.
#pragma once
#include <cstdint>

#include "engine/solution/kf_state.h"

// Reciprocal guard of the filter: values within this of zero are not divided by.
constexpr double KF_TINY = 6e-38;

// Transition of the factors, U := Phi U. Group g has target row rows[g] and counts[g]
// (column, coefficient) pairs taken in turn from cols/coefs; each column is > its row.
void Kf_Apply_Transition(float* ud, int n, const float* coefs, const int* cols, int groups, const int* rows,
                         const int* counts);

// Position from velocity and clock bias from drift over dt seconds (n = 9).
void Kf_Time_Update_UD(float dt, float* ud);

// P := P + c v v' over the leading m states. v (m values) is overwritten. Returns through
// *status 0, the 1-based index of an element that would turn negative, or -1 when an
// element was left at zero (its column cleared).
void Kf_Add_Rank_One(float* ud, int m, float c, float* v, int* status);

// One scalar measurement (Bierman). row holds n + 1 floats: h then the measured residual z.
// x (n floats) and *innov are the estimate and last innovation of this filter. f and b are
// work vectors of n + 1 floats. *alpha_out is the innovation variance, negative when the
// measurement was rejected. gate < 0: covariance only; 0: any non-zero innovation is
// rejected; > 0: gated update with state correction.
void Kf_Update_Scalar(float* ud, float* x, float* innov, int n, float r, const float* row, float* f, float* b,
                      float* alpha_out, float gate);

// Innovation variance of a row without changing the filter; returns 1 when y^2 > k alpha.
int Kf_Calc_Innov_Gate(const float* ud, const float* row, int n, float r, float y, float k, float* alpha_out);

// Diagonal of P for states first .. first+m-1.
void Kf_Get_Variances(const float* ud, int n, int first, int m, float* out);

// Full P(i, j) of the factors (helper for the checks and tests).
double Kf_Get_Cov(const float* ud, int n, int i, int j);

// Diagonal of E P E' for the 3x3 block of states first .. first+2; E is 3x3 row-major.
void Kf_Get_Block_Var_NED(const float* ud, int n, int first, const float* e, float* out);

// Sets P(i, i) to targets[i] for every target above 0, removing nearly all correlation of
// state i when its variance must shrink.
void Kf_Set_State_Vars(int n, const float* targets, float* ud);

// Adds c to the variances of states first .. first+m-1; counts failed rank-one steps.
// work holds at least first + m floats.
void Kf_Add_State_Noise(float c, int first, int m, float* ud, int* fail_count, float* work);

// Starts the epoch's updates: ud_work := ud, dx and innov cleared.
void Kf_Copy_Cov(KfState* kf);
