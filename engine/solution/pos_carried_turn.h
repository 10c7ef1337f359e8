// The turn a car's course may have made while its velocity went unmeasured. Between fixes the
// filter carries the velocity on from the last one; in a bend whose turn it could not follow
// (its velocity too loosely known), a fix after two epochs without one took three rates that
// could not set the velocity apart from the clock's drift and published a course 49 deg off
// at 9.3 m/s, its speed 2.7 m/s short, in a bend of 17 deg/s. A car known to be turning that
// far since its last measured heading has no known course until the rates give their own.
#pragma once
#include <cstdint>

#include "engine/solution/pos_state.h"

// Most the course may have turned since the last fix's heading (deg) before the filter's
// velocity is no longer taken for the car's course.
constexpr float POS_CARRIED_TURN_DEG = 20.0f;
// Slowest speed (m/s) whose headings a second apart give a turn rate; slower, a heading says
// little and the turn is taken as none.
constexpr float POS_TURN_HEADING_MIN_SPEED = 3.0f;
// Two fixes at most this far apart (ms) give the turn rate; a gap between them gives none.
constexpr uint32_t POS_TURN_PAIR_MAX_MS = 1500;
// The interval between fixes (ms) that carries no turn unmeasured.
constexpr uint32_t POS_TURN_STEP_MS = 1000;

// Keeps a fix's heading (deg) and speed (m/s) at tick (ms): published says its course went out.
// The turn rate comes of two published headings a fix apart; a heading that was not published
// moves the fix on but leaves the rate as it was.
void Pos_Keep_Fix_Heading(PosState* st, uint32_t tick, float heading_deg, float speed_mps, bool published);

// Whether the last fix, at most a fix before tick, published its course: a heading held from it
// is a course that went out.
bool Pos_Heading_Held_From_Fix(const PosState* st, uint32_t tick);

// How far the course may have turned (deg) over the fixes missed since the last one, at the
// last known turn rate.
float Pos_Carried_Turn_Deg(const PosState* st, uint32_t tick);
