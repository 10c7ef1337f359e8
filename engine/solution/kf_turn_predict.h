// Prediction of a turning vehicle over one epoch step: the horizontal velocity keeps the rate
// of turn its last change showed, so a car in a bend is carried round the bend rather than
// along its tangent.
#pragma once
#include <cstdint>

#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_solution.h"
#include "engine/solution/pos_state.h"

// Slowest horizontal speed whose change of heading is read as a turn (m/s).
constexpr double KF_TURN_MIN_SPEED = 3.0;
// Sideways pull below which the velocity's change is read as noise, not a turn (m/s^2).
constexpr double KF_TURN_MIN_PULL = 0.5;
// Sideways pull beyond the grip of a road vehicle's tyres (m/s^2): a larger change of the
// velocity is the filter's own correction, not a turn, and is not followed.
constexpr double KF_TURN_MAX_PULL = 10.0;
// Longest stretch of a step carried on the turn (s); a longer gap goes on straight after it.
constexpr double KF_TURN_MAX_SPAN = 4.0;
// A displacement the last step's prediction missed (m) below which it is the filter's noise;
// a larger one widens the position's variance by it (Kf_Add_Process_Noise).
constexpr double KF_STEP_MISS_MIN = 0.5;
// Horizontal acceleration a step's prediction missed (m/s^2) below which the dynamic mode's own
// acceleration noise alone covers it, and the most taken (a car's sideways pull is under it; a
// larger figure comes of a correction, not of motion).
constexpr double KF_MISSED_ACC_MIN = 2.0;
constexpr double KF_MISSED_ACC_MAX = 10.0;
// Epochs of the filter after a reset before its velocity's change is read as a turn: the first
// updates move the velocity by what the reset left, not by the vehicle's motion.
constexpr int32_t KF_TURN_SETTLE_EPOCHS = 3;
// The last fix's velocity grade and largest speed error (m/s, 1 sigma) under which its change
// is known well enough to be followed; a clean moving fix holds about 0.2 m/s.
constexpr int32_t KF_TURN_MIN_VEL_GRADE = 4;
constexpr float KF_TURN_MAX_SPEED_SIGMA = 0.5f;

// Whether the filter's last velocity change may be followed as a turn: after the first fix,
// settled since its last reset, with a well-known velocity.
bool Kf_Turn_Trusted(const PosState* st, const NavFix* fix);

// Advances sol->pos and sol->vel over dt seconds. With follow set, a horizontal speed of at
// least KF_TURN_MIN_SPEED and a sideways part of sol->acc from KF_TURN_MIN_PULL up to
// KF_TURN_MAX_PULL, the velocity turns about the local vertical (sol->rot's third row) at the
// rate that pull gives; otherwise it is held. sol->turn_acc becomes the velocity's predicted
// change per second over the step (zero when held).
void Kf_Predict_Motion(double dt, bool follow, PosSolution* sol);
