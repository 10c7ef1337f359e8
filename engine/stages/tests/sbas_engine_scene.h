// An engine context around the SBAS stage, filled from the real u-blox log of
// 2008-05-26: satellite states from its broadcast ephemerides (through the
// engine's own subframe decoder), the receiver at its surveyed place, and the
// SBAS messages of one GEO as the report intake hands them over.
#pragma once
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/core_links.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_image.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/nav_fix.h"
#include "engine/stages/sbas_context.h"
#include "engine/sbas/sbas_geo_pos.h"
#include "engine/sbas/tests/sbas_scene.h"
#include "engine/sbas/tests/sbas_test_util.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"

constexpr int kSceneWeek = 1481;
constexpr double kSceneTow0 = 107965.0;
constexpr uint32_t kSceneTick0 = 1000000;

struct EngineScene {
  EngineContext ctx{};
  RxTime rx{};
  EngineSettings settings{};
  NavFix fix{};
  SvStateTable states{};
  ChanMeasSet meas{};
  SvAzElTable az_el{};
  AcqSearchPlan plan{};
  DspSbasMsgSet msgs{};
  DspChanRaw raw{};
  DspTiming timing{};
  NvImage nv{};
  CoreLinks links{};
  RinexNavFile nav;
  std::vector<SbasLogEntry> log;
  size_t next = 0;

  // False when the data files are missing.
  bool Load() {
    std::string err;
    int bad = 0;
    if (!Rinex_Read_Nav(Data_Path("ubx_20080526.nav"), &nav, &err)) return false;
    if (!SbasLog_Read_File(Data_Path("ubx_20080526.sbs"), &log, &bad, &err)) return false;
    ctx.run_state = RunState::kNormal;
    ctx.rx_time = &rx;
    ctx.settings = &settings;
    ctx.fix = &fix;
    ctx.sv_states = &states;
    ctx.meas = &meas;
    ctx.az_el = &az_el;
    ctx.search_plan = &plan;
    ctx.sbas_msgs = &msgs;
    ctx.chan_raw = &raw;
    ctx.timing = &timing;
    ctx.nv = &nv;
    links.eph_state = [](const EngineContext* c, int sv) {
      return c->sv_states->sv[sv - 1].source_kind == kSvSourceEphemeris ? 1 : 0;
    };
    ctx.links = &links;
    Sbas_Bind_Records(&ctx);
    settings.dgps_mode = 2;
    settings.sbas_on = 1;
    settings.sbas_test_flag = 1;
    return true;
  }

  // The record in force at tow: toc 06:00 before 06:00, then the 08:00 set
  // (uploads are broadcast two hours ahead of their toe).
  const RinexNavEph* Eph(int prn, double tow) const {
    const int hour = tow < 108000.0 ? 6 : 8;
    for (const auto& r : nav.eph) {
      if (r.prn == prn && r.hour == hour) return &r;
    }
    return nullptr;
  }

  void Fill_States(double tow) {
    states = SvStateTable{};
    for (int v = 0; v < 32; ++v) az_el.elev[v] = -99;
    for (const auto& s : kSceneSvs) {
      const RinexNavEph* r = Eph(s.sv, tow);
      if (r == nullptr) continue;
      RawEphRecord rec{};
      if (!NavEnc_Raw_Eph_From_Rinex(*r, 0, &rec)) continue;
      SvEphemeris eph{};
      if (!Nav_Decode_Eph_Words(kSceneWeek, static_cast<int32_t>(tow), &rec, &eph)) continue;
      eph.sv = static_cast<uint8_t>(s.sv);
      SvState& st = states.sv[s.sv - 1];
      Sv_Calc_State(kSvSourceEphemeris, 0, kSceneWeek, static_cast<int32_t>(tow), &eph, &st);
      const double d[3] = {st.pos[0] - kSceneEcef[0], st.pos[1] - kSceneEcef[1], st.pos[2] - kSceneEcef[2]};
      double e, n, u, el, az;
      Sbas_Ecef_To_Enu(d, kSceneLatDeg * M_PI / 180, kSceneLonDeg * M_PI / 180, &e, &n, &u);
      Sbas_Calc_Az_El(e, n, u, &el, &az);
      if (az < 0) az += 2 * M_PI;
      az_el.elev[s.sv - 1] = static_cast<int8_t>(std::lround(el * 180 / M_PI));
      az_el.azim[s.sv - 1] = static_cast<int16_t>(std::lround(az * 180 / M_PI) % 360);
    }
  }

  // One epoch `sec` seconds into the log: records as the earlier stages and the
  // report intake leave them, with the messages of `geo` received since the last.
  void Epoch(int sec, int geo) {
    const double tow = kSceneTow0 + sec;
    const uint32_t tick = kSceneTick0 + static_cast<uint32_t>(sec) * 1000u;
    rx.valid = 1;
    rx.week = kSceneWeek;
    rx.tow = tow;
    rx.tick = tick;
    timing.tick = tick;
    raw.time = tick;
    Fill_States(tow);
    fix = NavFix{};
    fix.valid = 1;
    fix.fix_mode = 3;
    fix.pos_grade = 5;
    fix.vel_grade = 5;
    for (int i = 0; i < 3; ++i) fix.sol.pos[i] = kSceneEcef[i];
    fix.sol.lat = kSceneLatDeg * M_PI / 180;
    fix.sol.lon = kSceneLonDeg * M_PI / 180;
    fix.sol.hgt = kSceneHeight;
    fix.sol.tow = tow;
    fix.sol.tick = tick;
    for (float& a : fix.acc) a = 20.0f;
    meas = ChanMeasSet{};
    meas.tick = tick;
    plan = AcqSearchPlan{};
    std::memset(plan.direct, kAcqListEnd, sizeof plan.direct);
    for (int i = 0; i < 9; ++i) {
      meas.sv[i] = static_cast<uint8_t>(kSceneSvs[i].sv);
      fix.chan_sv[i] = meas.sv[i];
      fix.chan_state[i] = 5;
      fix.chan_cn0[i] = 42;
      plan.direct[i] = meas.sv[i];
    }
    plan.direct_count = 9;
    msgs = DspSbasMsgSet{};
    msgs.time = tick;
    for (; next < log.size() && log[next].tow <= tow; ++next) {
      if (log[next].prn != geo || msgs.count >= 3) continue;
      const SbasMsgRecord r = Record_From_Entry(log[next], tick - 100);
      DspSbasEntry& e = msgs.entries[msgs.count++];
      e.valid = 1;
      e.prn = r.geo_prn;
      e.time = r.rx_time;
      e.type = r.type;
      std::memcpy(e.msg, r.data, sizeof e.msg);
    }
    msgs.present = msgs.count != 0;
  }
};
