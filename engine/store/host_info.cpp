/*
 * Fills a caller's buffer with one information record chosen by type. Each record is built in a
 * local and copied out, so the caller must supply room for the whole record of that type. The
 * version sentence is built from constants alone; the other records come from the current engine
 * context.
 */
#include "engine/store/host_info.h"

#include <cstdio>
#include <cstring>

#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"

namespace {

// Version sentence (command 605): "$PNVQ705,..." with its checksum and CR LF.
void Host_Put_Version(char out[64]) {
  char body[56];
  std::snprintf(body, sizeof body, "PNVQ705,%s_%d.%d,%s,%s", "Q-core", 2, 1, "0823", "KOR_VER_09062600QLM 01");
  uint8_t x = 0;
  // The checksum is the XOR of the characters between '$' and '*', so it is taken before those are
  // added.
  for (const char* p = body; *p != '\0'; ++p) x ^= static_cast<uint8_t>(*p);
  std::memset(out, 0, 64);
  std::snprintf(out, 64, "$%s*%02X\r\n", body, x);
}

}  // namespace

int Host_Get_Info(int type, void* out) {
  // These types succeed even with a null out, as the test comes before the pointer check.
  if (type == 0 || type == 1003 || type == 1004) return 0;
  if (type < kHostInfoSettings || type > kHostInfoVersion) return -1;
  if (out == nullptr) return -1;
  // Answered before the context lookup, so the version is available without an engine context.
  if (type == kHostInfoVersion) {
    Host_Put_Version(static_cast<char*>(out));
    return 0;
  }
  const EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr) return -1;
  const EngineSettings* s = ctx->settings;
  const CoreLinks* l = ctx->links;
  switch (type) {
    case kHostInfoSettings: {
      HostSettings h{};
      h.dgps_mode = s->dgps_mode;
      h.settings_byte = s->option_byte;
      // Message 1005 sets the flag to (test_mode_off == 0): the round trip keeps it.
      h.test_mode_off = s->sbas_test_flag == 0 ? 1 : 0;
      h.sbas_prn = s->sbas_prn;
      h.flag_a_off = s->flag_a == 0 ? 1 : 0;
      h.flag_b_on = s->flag_b == 1 ? 1 : 0;
      std::memcpy(out, &h, sizeof h);
      return 0;
    }
    case kHostInfoFixParams: {
      HostFixParams p{};
      p.fix_interval_ms = s->fix_interval;
      p.datum_index = static_cast<int32_t>(s->datum);
      p.elevation_mask_deg = static_cast<int8_t>(l && l->pos_elev_mask ? l->pos_elev_mask(ctx) : 0);
      std::memcpy(out, &p, sizeof p);
      return 0;
    }
    default: {  // kHostInfoInputRoom
      uint16_t v[2] = {0, 0};
      // Without the hook both numbers stay 0.
      if (l && l->input_room) l->input_room(ctx, &v[0], &v[1]);
      std::memcpy(out, v, sizeof v);
      return 0;
    }
  }
}
