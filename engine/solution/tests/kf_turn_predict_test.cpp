// The prediction of a turning vehicle, against a car driven round a circle in small steps.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/kf_turn_predict.h"
#include "engine/solution/pos_solution.h"

namespace kf_turn_predict_test {
namespace {

// A site whose local vertical is the z axis (the third row of rot, down, is -z); x and y are
// horizontal. Left of a horizontal velocity v is z x v = (-v_y, v_x).
PosSolution Site(double vx, double vy, double vu, double ax, double ay) {
  PosSolution s{};
  s.rot[0][0] = 1.0f;
  s.rot[1][1] = 1.0f;
  s.rot[2][2] = -1.0f;  // down
  s.pos[0] = 100.0;
  s.pos[1] = -50.0;
  s.pos[2] = 6356752.0;
  s.vel[0] = vx;
  s.vel[1] = vy;
  s.vel[2] = vu;
  s.acc[0] = static_cast<float>(ax);
  s.acc[1] = static_cast<float>(ay);
  return s;
}

// A car at a steady sideways pull for turn_s seconds, then straight, stepped at 0.1 ms: the
// independent path the prediction should land on. pull > 0 turns left.
void Drive(double pull, double turn_s, double dt, double* pos, double* vel) {
  const double h = 1e-4;
  for (double t = 0.0; t < dt - h / 2; t += h) {
    const double speed = std::hypot(vel[0], vel[1]);
    const double a = t < turn_s - h / 2 ? pull : 0.0;
    const double left[2] = {-vel[1] / speed, vel[0] / speed};
    const double mid[2] = {vel[0] + 0.5 * h * a * left[0], vel[1] + 0.5 * h * a * left[1]};
    const double ms = std::hypot(mid[0], mid[1]);
    const double ml[2] = {-mid[1] / ms, mid[0] / ms};
    for (int k = 0; k < 2; ++k) {
      pos[k] += mid[k] * h;
      vel[k] += h * a * ml[k];
    }
    // Keep the speed: a pure sideways pull turns the velocity without changing its size.
    const double ns = std::hypot(vel[0], vel[1]);
    vel[0] *= speed / ns;
    vel[1] *= speed / ns;
    pos[2] += vel[2] * h;
  }
}

TEST(KfTurnPredict, FollowsASteadyTurnRoundItsCircle) {
  struct Case {
    const char* name;
    double vx, vy, vu;  // m/s
    double pull;        // m/s^2 sideways, + to the left
    double dt;          // s
  };
  const Case cases[] = {
      {"left at 30 m/s, 2.6 m/s^2", 0.0, 30.0, 0.0, 2.6, 1.0},
      {"right at 30 m/s, 6.3 m/s^2", 0.0, 30.0, 0.0, -6.3, 1.0},
      {"right at 20 m/s, 7 m/s^2 (tight city corner)", 20.0, 0.0, 0.0, -7.0, 1.0},
      {"left at 45 m/s, climbing", -31.8, -31.8, 1.5, 6.3, 1.0},
      {"left, a 3 s gap", 12.0, 5.0, 0.0, 4.0, 3.0},
      {"right, a 7 s gap: 4 s round, then straight on", 0.0, 25.0, 0.0, -5.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double speed = std::hypot(c.vx, c.vy);
    // The sideways pull as the velocity's change: perpendicular to the velocity, to its left
    // for a positive pull.
    const double ax = -c.vy / speed * c.pull, ay = c.vx / speed * c.pull;
    PosSolution s = Site(c.vx, c.vy, c.vu, ax, ay);
    double pos[3] = {s.pos[0], s.pos[1], s.pos[2]};
    double vel[3] = {s.vel[0], s.vel[1], s.vel[2]};
    Drive(c.pull, c.dt < KF_TURN_MAX_SPAN ? c.dt : KF_TURN_MAX_SPAN, c.dt, pos, vel);
    Kf_Predict_Motion(c.dt, true, &s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.pos[k], pos[k], 0.01) << "axis " << k;
      EXPECT_NEAR(s.vel[k], vel[k], 0.001) << "axis " << k;
    }
    // The predicted change of the velocity over the step, per second.
    EXPECT_NEAR(s.turn_acc[0], (vel[0] - c.vx) / c.dt, 1e-3);
    EXPECT_NEAR(s.turn_acc[1], (vel[1] - c.vy) / c.dt, 1e-3);
  }
}

// Where the velocity's change is no turn to follow, the vehicle goes on straight.
TEST(KfTurnPredict, GoesStraightWhereThereIsNoTurnToFollow) {
  struct Case {
    const char* name;
    double vx, vy;  // m/s
    double ax, ay;  // m/s^2
    bool follow;
  };
  const Case cases[] = {
      {"not trusted", 0.0, 30.0, -6.0, 0.0, false},
      {"walking pace", 0.0, 2.0, -2.0, 0.0, true},
      {"a pull within the noise", 0.0, 30.0, -0.4, 0.0, true},
      {"a pull no tyre gives", 0.0, 30.0, -12.0, 0.0, true},
      {"braking straight on", 0.0, 30.0, 0.0, -6.0, true},
      {"a non-finite change", 0.0, 30.0, NAN, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PosSolution s = Site(c.vx, c.vy, 0.0, c.ax, c.ay);
    const PosSolution before = s;
    Kf_Predict_Motion(2.0, c.follow, &s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(s.pos[k], before.pos[k] + before.vel[k] * 2.0);
      EXPECT_DOUBLE_EQ(s.vel[k], before.vel[k]);
      EXPECT_EQ(s.turn_acc[k], 0.0f);
    }
  }
}

}  // namespace
}  // namespace kf_turn_predict_test
