// The turn a car's course may have made while its velocity went unmeasured. Between fixes the
// filter carries the velocity on from the last one; in a bend whose turn it could not follow
// (its velocity too loosely known), a fix after two epochs without one took three rates that
// could not set the velocity apart from the clock's drift and published a course 49 deg off
// at 9.3 m/s, its speed 2.7 m/s short, in a bend of 17 deg/s; a car at 35 m/s in a bend of
// 9.7 deg/s, four seconds after its last published course, took no rate at all and published
// one 32 deg off. A car whose known turn makes more than POS_CARRIED_TURN_DEG since its last
// published course has no known course until an epoch's rates see its whole velocity.
#pragma once
#include <cstdint>

#include "engine/solution/pos_state.h"

// Most the course may have turned since the last published one (deg) before the filter's
// velocity is no longer taken for the car's course (the published courses lag a bend: the turn
// they show is short of the car's).
constexpr float POS_CARRIED_TURN_DEG = 15.0f;
// Slowest speed (m/s) whose headings a second apart give a turn rate; slower, a heading says
// little and the turn is taken as none.
constexpr float POS_TURN_HEADING_MIN_SPEED = 3.0f;
// Two fixes at most this far apart (ms) give the turn rate; a gap between them gives none.
constexpr uint32_t POS_TURN_PAIR_MAX_MS = 1500;
// The interval between fixes (ms) that carries no turn unmeasured.
constexpr uint32_t POS_TURN_STEP_MS = 1000;

// Keeps a fix's heading (deg) and speed (m/s) at tick (ms) when published says its course went
// out; a course withheld is not kept. The turn rate comes of two published courses a fix apart; a
// course after a gap moves the reference on but leaves the rate as it was.
void Pos_Keep_Fix_Heading(PosState* st, uint32_t tick, float heading_deg, float speed_mps, bool published);

// Whether a fix published its course at most a fix before tick: a heading held from it is a
// course that went out.
bool Pos_Heading_Held_From_Fix(const PosState* st, uint32_t tick);

// How far the course may have turned (deg) over the seconds since the last published course
// beyond one fix's interval, at the last known turn rate.
float Pos_Carried_Turn_Deg(const PosState* st, uint32_t tick);
