/*
 * Builds the navigation-data view of one epoch by asking the context's link table about SVs 1 to
 * 32, storing each answer at index SV - 1, and then deriving the extended-ephemeris flag from
 * those fresh states and the channels of the last fix.
 */
#include <cstring>

#include "engine/base/core_links.h"
#include "engine/base/engine_constants.h"
#include "engine/solution/nav_fix.h"
#include "engine/stages/pos_stage.h"

namespace {

int LinkSv(const EngineContext* ctx, int (*fn)(const EngineContext*, int), int sv) { return fn ? fn(ctx, sv) : 0; }

}  // namespace

void Pos_Fill_Nav_Data(const EngineContext* ctx, PosNavData* nav) {
  const CoreLinks* l = ctx->links;
  for (int sv = 1; sv <= 32; ++sv) {
    const int state = l ? LinkSv(ctx, l->eph_state, sv) : 0;
    // A state outside 0 to 2 is stored as 0, so an answer of 3 or -1 reads as no ephemeris.
    nav->eph_state[sv - 1] = static_cast<uint8_t>(state >= 0 && state <= 2 ? state : 0);
    nav->usable[sv - 1] = static_cast<uint8_t>(l && LinkSv(ctx, l->sv_usable, sv) ? 1 : 0);
    nav->drop_req[sv - 1] = static_cast<uint8_t>(l && LinkSv(ctx, l->eph_drop_req, sv) ? 1 : 0);
    // No stage of this engine lowers an SV's selection level.
    nav->low_level[sv - 1] = 0;
  }
  std::memset(&nav->iono, 0, sizeof nav->iono);
  nav->iono_valid = 0;
  if (l && l->get_iono && l->get_iono(ctx, &nav->iono) == 1) nav->iono_valid = 1;
  nav->ext_eph_flag = 0;
  if (const NavFix* fix = ctx->fix) {
    for (int ch = 0; ch < kNumChannels; ++ch) {
      const int sv = fix->chan_sv[ch];
      if (fix->chan_used[ch] && sv >= 1 && sv <= 32 && nav->eph_state[sv - 1] == 2) nav->ext_eph_flag = 1;
    }
  }
  // The count is the caller's and is not rebuilt here, so it must hold a value beforehand; 6 stays
  // 6, 12 becomes 8.
  if (nav->static_count > 8) nav->static_count = 8;
  // The extended-ephemeris slot store stays empty in this system: no reference time.
  nav->ref_time = 0;
}
