// Fuzz target: arbitrary subframe entries through the navigation-message stage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/store/aid_store.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_image.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navdata/nav_msg_stage.h"

namespace {
// State that every epoch of one input shares. It is built anew for each input, so a result depends
// on that input's bytes alone.
struct Rig {
  NvImage nv;
  EphSlotStore slots;
  AidStore aid;
  NavDataStore nav;
  NavMsgState st;
  NavMsgWork work;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  auto rig = std::make_unique<Rig>();
  // Must come before the init calls below, since it would wipe whatever they set up.
  std::memset(rig.get(), 0, sizeof *rig);
  Nv_Load_From_Bytes(&rig->nv, nullptr, 0);
  Nav_Reset_Masks(&rig->slots);
  std::memset(rig->nav.usable, 1, sizeof rig->nav.usable);
  Nav_Msg_Init_State(&rig->st);
  uint8_t flags = data[0];
  int8_t elevation[32];
  // The sum wraps in int8: data[1] = 120 gives 120 to 127 for the first eight SVs, then -128 up to
  // -105.
  for (int i = 0; i < 32; ++i) elevation[i] = static_cast<int8_t>(data[1] + i);
  RxTime rx{};
  rx.valid = data[2] & 1;
  rx.week = static_cast<int16_t>(1024 + (data[3] << 2));
  rx.tow = 3600.0 + data[2];
  // Bit 0 also drives rx.valid, so an odd class comes with a valid time and an even one without.
  rx.time_class = data[2] & 0x0F;
  NavStageEnv env{};
  env.nv = &rig->nv;
  env.aid = &rig->aid;
  env.slots = &rig->slots;
  env.engine_flags = &flags;
  const uint16_t rollovers = static_cast<uint16_t>(data[3] & 3);
  // data[3] = 0x0E gives two rollovers, third field 1 and fifth field 2048; bit 3 then passes the
  // track in, and the reference week is 2348.
  WeekTrack track{0, rollovers, static_cast<uint8_t>((data[3] >> 2) & 1), 0, static_cast<uint16_t>(1024u * rollovers),
                  0};
  env.week_track = (data[3] & 8) != 0 ? &track : nullptr;
  env.reference_week = 1024 * (data[3] & 3) + 300;
  env.elevation = elevation;
  data += 4;
  size -= 4;
  // Each epoch: up to 16 entries of 44 bytes.
  NavSubframeEntry entries[kNavSubframeEntries];
  while (size > 0) {
    std::memset(entries, 0, sizeof entries);
    // Only the last epoch can be short; n is at least 1 here, so the loop ends.
    const size_t n = size < sizeof entries ? size : sizeof entries;
    for (size_t c = 0; c * sizeof(NavSubframeEntry) < n; ++c) {
      const uint8_t* p = data + c * sizeof(NavSubframeEntry);
      const size_t left = n - c * sizeof(NavSubframeEntry);
      // Zero-filled so that a cut-off last entry reads as zeros instead of running past the input.
      uint8_t raw[sizeof(NavSubframeEntry)] = {};
      std::memcpy(raw, p, left < sizeof raw ? left : sizeof raw);
      NavSubframeEntry& e = entries[c];
      e.new_flag = raw[0];
      e.sv = raw[1];
      e.error_mask = static_cast<uint16_t>(raw[2] | (raw[3] << 8));
      for (int w = 0; w < 10; ++w)
        e.sf.words[w] = static_cast<uint32_t>(raw[4 + 4 * w]) | (static_cast<uint32_t>(raw[5 + 4 * w]) << 8) |
                        (static_cast<uint32_t>(raw[6 + 4 * w]) << 16) | (static_cast<uint32_t>(raw[7 + 4 * w]) << 24);
    }
    Nav_Run_Msg_Stage(&rig->st, &rig->work, entries, &env, &rx, &rig->nav);
    // One subframe lasts 6 s; st, nav and rx carry over into the next epoch.
    rx.tow += 6.0;
    data += n;
    size -= n;
  }
  return 0;
}
