// Shared set-up of the navigation-data tests: an engine's stores, a receiver
// time, and subframe streams encoded from broadcast ephemerides.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/aid_store.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navdata/nav_ageing.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/nav_msg_stage.h"
#include "engine/navmsg/word_parity.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"

inline std::string GnssData(const char* name) {
  const char* env = std::getenv("NAV_DATA_DIR");
  const std::string root = (env != nullptr && *env != '\0') ? env : NAV_DATA_DIR;
  return root + "/gnss/" + name;
}

// 24-bit data words of a transmitted subframe and the word-error mask a
// baseband would report (bit n: word n+1 failed parity).
inline void Receive_Subframe(const NavEncSubframe& tx, SubframeWords* out, uint16_t* error_mask) {
  uint32_t d29 = 0, d30 = 0;
  *error_mask = 0;
  for (int n = 0; n < 10; ++n) {
    uint32_t data = 0;
    if (!Nav_Check_Word(d29, d30, tx.words[n], &data)) *error_mask |= static_cast<uint16_t>(1u << n);
    out->words[n] = data;
    d29 = (tx.words[n] >> 1) & 1u;
    d30 = tx.words[n] & 1u;
  }
}

struct NavStageRig {
  std::unique_ptr<NvImage> nv = std::make_unique<NvImage>();
  std::unique_ptr<EphSlotStore> slots = std::make_unique<EphSlotStore>();
  std::unique_ptr<AidStore> aid = std::make_unique<AidStore>();
  NavDataStore nav{};
  NavMsgState st{};
  NavMsgWork work{};
  RxTime rx{};
  uint8_t engine_flags = 0;
  int8_t elevation[32];
  WeekTrack week_track{};  // no stored week: tracks from the rig's week
  NavStageEnv env{};
  NavSubframeEntry entries[kNavSubframeEntries]{};

  explicit NavStageRig(int week = 1590, double tow = 3600.0, int time_class = 5) {
    Nv_Load_From_Bytes(nv.get(), nullptr, 0);
    Time_Init_Week_Rollover(&week_track, nullptr, week);
    Nv_Apply_Clear_Requests(nv.get());
    Nav_Clear_Store(slots.get());
    Nav_Reset_Masks(slots.get());
    Core_Clear_Aid_Store(aid.get());
    std::memset(&nav, 0, sizeof nav);
    std::memset(nav.usable, 1, sizeof nav.usable);
    Nav_Msg_Init_State(&st);
    for (auto& e : elevation) e = -99;
    rx.valid = 1;
    rx.week = static_cast<int16_t>(week);
    rx.tow = tow;
    rx.time_class = time_class;
    rx.tick = 100000;
    env.nv = nv.get();
    env.aid = aid.get();
    env.slots = slots.get();
    env.engine_flags = &engine_flags;
    env.week_track = &week_track;
    env.reference_week = week;
    env.elevation = elevation;
  }

  int64_t Now() const { return Nav_Get_Now(&rx); }

  // One epoch with the given subframes on channels 0.. (SV, transmitted subframe, extra error bits).
  void Epoch(const std::vector<std::tuple<int, NavEncSubframe, uint16_t>>& subs) {
    std::memset(entries, 0, sizeof entries);
    int c = 0;
    for (const auto& [sv, tx, extra] : subs) {
      NavSubframeEntry& e = entries[c++];
      e.new_flag = 1;
      e.sv = static_cast<uint8_t>(sv);
      Receive_Subframe(tx, &e.sf, &e.error_mask);
      e.error_mask |= extra;
    }
    Nav_Run_Msg_Stage(&st, &work, entries, &env, &rx, &nav);
  }

  // Subframes 1-3 of one ephemeris, one per epoch, six seconds apart.
  void Feed_Eph(const NavEncEph& eph, uint32_t how, uint16_t extra[3] = nullptr) {
    NavEncSubframe sub[3];
    NavEnc_Ephemeris(eph, how, sub);
    for (int s = 0; s < 3; ++s) Epoch({{eph.sv, sub[s], extra ? extra[s] : uint16_t{0}}});
  }
};

// The raw words the encoder puts into subframes 1-3.
inline RawEphRecord Expected_Raw(const NavEncEph& eph, uint32_t how) {
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(eph, how, sub);
  SubframeWords sf[3];
  for (int s = 0; s < 3; ++s) NavEnc_Decode_Subframe(sub[s], &sf[s]);
  RawEphRecord rec{};
  NavEnc_To_Raw_Eph(sf, &rec);
  return rec;
}

// First ephemeris of each PRN in the file (toc 00:00) and the whole file.
struct Brdc {
  RinexNavFile file;
  std::vector<NavEncEph> first;  // index PRN - 1; sv 0 when absent
  bool ok = false;
  explicit Brdc(const char* name) {
    std::string err;
    if (!Rinex_Read_Nav(GnssData(name), &file, &err)) return;
    first.resize(32);
    for (auto& e : first) e.sv = 0;
    for (const RinexNavEph& r : file.eph) {
      if (r.prn < 1 || r.prn > 32 || first[r.prn - 1].sv != 0) continue;
      NavEnc_From_Rinex(r, &first[r.prn - 1]);
    }
    ok = true;
  }
};

// An almanac made from an ephemeris (toa 147 x 4096 of the previous week is not used: toa = 61440 x k).
inline NavEncAlm Alm_From_Eph(const NavEncEph& e, int toa, int health = 0) {
  NavEncAlm a;
  a.sv = e.sv;
  a.e = e.e;
  a.toa = toa;
  a.delta_i = e.i0 - 0.3 * M_PI;
  a.omega_dot = e.omega_dot;
  a.health = health;
  a.sqrt_a = e.sqrt_a;
  a.omega0 = e.omega0;
  a.omega = e.omega;
  a.m0 = e.m0;
  a.af0 = e.af0;
  a.af1 = e.af1;
  return a;
}
