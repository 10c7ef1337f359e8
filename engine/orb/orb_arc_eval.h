// Arc polynomials and two-body elements shared by the integrator and the prediction:
// evaluation of a degree-n arc and the osculating elements of a state.
#pragma once

struct OrbContext;

// Position (and with order 1 velocity) of a three-axis arc at time t of an interval of
// length interval: x = t / interval, coefficients as three rows of 12 (lock 9). A degree
// above 11 sets status 34 and leaves out unchanged.
void Orb_Eval_Poly(OrbContext& ctx, int order, int degree, int axes, double interval, double t,
                   const double* coefficients, double* out);

// Two-body elements with the Earth's GM (lock 11): a, e, i, node, perigee, time of perigee
// (on the scale of t0), mean anomaly. Status 1 when e >= 1 or not a number.
void Orb_Elements_From_State(OrbContext& ctx, double t0, const double position[3], const double velocity[3], double* a,
                             double* e, double* i, double* node, double* perigee, double* tau, double* mean_anomaly);
