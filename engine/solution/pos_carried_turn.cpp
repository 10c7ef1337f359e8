/*
 * Remembers the last published course with its speed and tick in st->turn, derives a turn rate
 * from two courses close in time, and scales that rate by the time missed since.
 */
#include "engine/solution/pos_carried_turn.h"

#include <cmath>

#include "engine/solution/kf_numeric.h"

void Pos_Keep_Fix_Heading(PosState* st, uint32_t tick, float heading_deg, float speed_mps, bool published) {
  // A course withheld is no reference: the time carried runs on from the last one published.
  if (!published) return;
  PosTurnMemory& t = st->turn;
  // The negated test sends a NaN speed here too, which clears the rate.
  if (!(speed_mps >= POS_TURN_HEADING_MIN_SPEED)) {
    t.rate_deg_s = 0.0f;
  } else if (Pos_Heading_Held_From_Fix(st, tick) && t.speed_mps >= POS_TURN_HEADING_MIN_SPEED) {
    const float dt = static_cast<float>(tick - t.tick) * 0.001f;
    if (dt > 0.0f) t.rate_deg_s = Math_Wrap_180(heading_deg - t.heading_deg) / dt;
  }
  t.tick = tick;
  t.heading_deg = heading_deg;
  t.speed_mps = speed_mps;
}

bool Pos_Heading_Held_From_Fix(const PosState* st, uint32_t tick) {
  const PosTurnMemory& t = st->turn;
  return t.tick != 0 && tick - t.tick <= POS_TURN_PAIR_MAX_MS;
}

float Pos_Carried_Turn_Deg(const PosState* st, uint32_t tick) {
  const PosTurnMemory& t = st->turn;
  if (t.tick == 0 || tick - t.tick <= POS_TURN_STEP_MS) return 0.0f;
  // At 10 deg/s and 3000 ms since the course, 2 s count as missed and 20 deg is returned.
  const float missed_s = static_cast<float>(tick - t.tick - POS_TURN_STEP_MS) * 0.001f;
  return std::fabs(t.rate_deg_s) * missed_s;
}
