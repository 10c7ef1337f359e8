#include "engine/solution/kf_turn_predict.h"

#include <cmath>

namespace {

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Rate of turn about up (rad/s, positive to the left) of a horizontal velocity vh under the
// acceleration acc; zero when the turn is not to be followed.
double Turn_Rate(const double* up, const double* vh, const float* acc) {
  const double speed2 = Dot(vh, vh);
  if (speed2 < KF_TURN_MIN_SPEED * KF_TURN_MIN_SPEED) return 0.0;
  const double a[3] = {acc[0], acc[1], acc[2]};
  double side[3];
  Cross(vh, a, side);
  const double pull = Dot(side, up) / std::sqrt(speed2);  // sideways acceleration, + to the left
  if (!std::isfinite(pull) || std::fabs(pull) < KF_TURN_MIN_PULL || std::fabs(pull) > KF_TURN_MAX_PULL) return 0.0;
  return pull / std::sqrt(speed2);
}

}  // namespace

bool Kf_Turn_Trusted(const PosState* st, const NavFix* fix) {
  return st->first_fix_tick != 0 && !st->reset.flag && st->reset.epochs_since >= KF_TURN_SETTLE_EPOCHS &&
         fix->vel_grade >= KF_TURN_MIN_VEL_GRADE && fix->acc[NAV_ACC_SPEED] < KF_TURN_MAX_SPEED_SIGMA;
}

void Kf_Predict_Motion(double dt, bool follow, PosSolution* sol) {
  const double up[3] = {-sol->rot[2][0], -sol->rot[2][1], -sol->rot[2][2]};
  const double v[3] = {sol->vel[0], sol->vel[1], sol->vel[2]};
  const double vu = Dot(v, up);
  const double vh[3] = {v[0] - vu * up[0], v[1] - vu * up[1], v[2] - vu * up[2]};
  const double omega = follow && Dot(up, up) > 0.5 ? Turn_Rate(up, vh, sol->acc) : 0.0;
  if (omega == 0.0 || !(dt > 0.0)) {
    for (int k = 0; k < 3; ++k) {
      sol->pos[k] += v[k] * dt;
      sol->turn_acc[k] = 0.0f;
    }
    return;
  }
  // Along the arc for span seconds, then straight on at the turned velocity.
  const double span = dt < KF_TURN_MAX_SPAN ? dt : KF_TURN_MAX_SPAN;
  const double theta = omega * span;
  double left[3];
  Cross(up, vh, left);
  const double c = std::cos(theta), s = std::sin(theta);
  // Arc displacement: vh sin(theta)/omega + left (1 - cos(theta))/omega.
  const double along = s / omega;
  const double across = (1.0 - c) / omega;
  for (int k = 0; k < 3; ++k) {
    const double turned = vh[k] * c + left[k] * s;
    sol->pos[k] += vh[k] * along + left[k] * across + turned * (dt - span) + vu * up[k] * dt;
    sol->vel[k] = turned + vu * up[k];
    sol->turn_acc[k] = static_cast<float>((sol->vel[k] - v[k]) / dt);
  }
}
