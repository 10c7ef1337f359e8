/*
 * Copies raw ephemeris and almanac records out of the navigation store of the current engine
 * context, after one shared check of context and SV number.
 */
#include "engine/navdata/core_nav_words.h"

#include "engine/navdata/nav_data_store.h"

namespace {

const NavDataStore* Store_For(int sv) {
  const EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || sv < 1 || sv > kNumSv) return nullptr;
  return ctx->nav;
}

}  // namespace

int Core_Get_Eph_Words(int sv, RawEphRecord* out) {
  const NavDataStore* nav = Store_For(sv);
  if (nav == nullptr || nav->eph_state[sv - 1] != kEphStateBroadcast) return 0;
  *out = nav->eph[sv - 1];
  return 1;
}

// The output is left untouched when the state is 0.
int Core_Get_Alm_Words(int sv, RawAlmRecord* out) {
  const NavDataStore* nav = Store_For(sv);
  if (nav == nullptr) return 0;
  const uint8_t state = nav->alm_state[sv - 1];
  if (state != 0) *out = nav->alm[sv - 1];
  return state;
}
