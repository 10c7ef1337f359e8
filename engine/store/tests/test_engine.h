// A context with its own host records and fakes for the other stages.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/store/aid_messages.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_settings.h"
#include "engine/store/orb_exchange.h"
#include "engine/store/orb_module.h"
#include "engine/store/week_rollover.h"

// What the faked stages answer and what they were asked to do. A test sets the input fields before
// calling the engine and afterwards reads the counters and lists. Arrays of 32 are indexed by SV
// number minus one.
struct FakeStages {
  uint32_t tick = 1000;
  int fix_valid = 0;
  int16_t fix_week = 0;
  std::vector<AidDgpsEntry> dgps;
  int seeded = 0;
  // Only a value of exactly 1 makes get_eph_words deliver the matching entry of eph.
  int eph_state[32] = {};
  RawEphRecord eph[32] = {};
  uint32_t masks[3] = {};
  int week = 0;
  uint32_t sow = 0;
  bool time_known = false;
  int marked_sv = 0;
  // Fix record, navigation data, lists and actions.
  bool have_fix = false;
  CoreFixView fix{};
  uint32_t first_fix = 0;
  int alm_state[32] = {};
  int usable[32] = {};
  bool utc = false, iono = false;
  int dgps_svs = 0;
  bool acq_assist = false;
  // May be filled beyond 32 entries to test clamping: search_lists reports the full size but
  // copies 32 at most.
  std::vector<uint8_t> direct, cand;
  int8_t elev[32] = {};
  // Wider than elev because an int8_t ends at 127, too small for a full circle in degrees.
  int16_t azim[32] = {};
  int geo_prn = 0;
  float geo_elev = 0, geo_azim = 0;
  uint32_t tcxo_ppb = 0;
  bool restored = false;
  double restored_drift = 0;
  uint32_t restored_stamp = 0;
  int meas_entries = 0;
  int fixed_geometry = 0, sol_byte = 0, start_check = 0, elev_mask = 5;
  // Holds its own copy of the event data, so it can be examined after the notifying call has
  // returned.
  struct Notice {
    int code;
    std::vector<uint8_t> data;
  };
  std::vector<Notice> notices;
  std::vector<std::pair<int, uint32_t>> cfg_sends;
  std::vector<int> diff_inits;
  int rtcm_resets = 0, geo_clears = 0, epoch_clears = 0, cfg_word_resets = 0, step_clears = 0;
  uint8_t disabled[32] = {};
};

// Owns every record that the context points to, so a test needs only one local object. The
// pointers lead into this very object, and a copy would still refer to the original's members;
// pass it by reference.
struct TestEngine {
  EngineContext ctx{};
  RxTime rx{};
  EngineSettings settings{};
  TimeAidRecord time_aid{};
  NvImage nv{};
  NvFixRate fix_rate{};
  NvSettings nv_settings{};
  AidStore aid{};
  AstState ast{};
  AidInputState aid_input{};
  OrbExchange orb{};
  CoreLinks links{};
  WeekTrack week_track{};  // ref_week: the week a 10-bit week resolves against (0: the build date's)
  FakeStages fake;

  // The link functions are plain pointers without captures, so they find the fakes through this
  // static. It follows the engine constructed last: keep one alive at a time, and call no link
  // after it has been destroyed.
  static FakeStages*& Current() {
    static FakeStages* current = nullptr;
    return current;
  }
  static FakeStages& F(const EngineContext*) { return *Current(); }

  TestEngine() {
    Current() = &fake;
    ctx.run_state = RunState::kNormal;
    ctx.rx_time = &rx;
    ctx.settings = &settings;
    ctx.time_aid = &time_aid;
    ctx.nv = &nv;
    ctx.fix_rate = &fix_rate;
    ctx.nv_settings = &nv_settings;
    // A nominal interval of 1000, since the record is set directly here and not passed through
    // Nv_Check_Fix_Rate.
    fix_rate.fix_interval = 1000;
    ctx.aid = &aid;
    ctx.ast = &ast;
    ctx.aid_input = &aid_input;
    ctx.orb = &orb;
    // Tests that need a working module replace this pointer after construction.
    ctx.orb_module = Orb_Absent_Module();
    ctx.links = &links;
    ctx.week_track = &week_track;
    // Null with size 0 gives an empty image. Unlike Make_Empty_Image, this does not go on to apply
    // clear requests.
    Nv_Load_From_Bytes(&nv, nullptr, 0);
    Core_Clear_Aid_Store(&aid);
    Ast_Init(&ast);
    links.dsp_tick = [](const EngineContext* c) { return F(c).tick; };
    links.fix_valid = [](const EngineContext* c) { return F(c).fix_valid; };
    // Always succeeds, with a time and tick of 0; only the week can be set by a test.
    links.fix_raw_time = [](const EngineContext* c, int16_t* w, double* t, uint32_t* k) {
      *w = F(c).fix_week;
      *t = 0;
      *k = 0;
      return 1;
    };
    // Only the number of calls is kept; the coordinates are dropped.
    links.seed_position = [](EngineContext* c, double, double, double) { ++F(c).seeded; };
    links.dgps_put = [](EngineContext* c, const AidDgpsEntry* e) { F(c).dgps.push_back(*e); };
    links.eph_state = [](const EngineContext* c, int sv) { return F(c).eph_state[sv - 1]; };
    links.get_eph_words = [](const EngineContext* c, int sv, RawEphRecord* out) {
      // On failure out is left untouched, so a caller must look at the return value first.
      if (F(c).eph_state[sv - 1] != 1) return 0;
      *out = F(c).eph[sv - 1];
      return 1;
    };
    // 12 is three 32-bit words. It is spelled out because an array parameter is really a pointer,
    // and sizeof m would give the pointer's size.
    links.get_sv_masks = [](const EngineContext* c, uint32_t m[3]) { std::memcpy(m, F(c).masks, 12); };
    links.set_sv_masks = [](EngineContext* c, const uint32_t m[3]) { std::memcpy(F(c).masks, m, 12); };
    // Here 0 means success and -1 an unknown time, the reverse of links such as fix_view that
    // return 1 on success. The outputs are not written when the time is unknown.
    links.current_week_tow = [](const EngineContext* c, int* w, uint32_t* s) {
      if (!F(c).time_known) return -1;
      *w = F(c).week;
      *s = F(c).sow;
      return 0;
    };
    links.mark_ext_eph = [](EngineContext* c, int sv, int) { F(c).marked_sv = sv; };
    links.fix_view = [](const EngineContext* c, CoreFixView* out) {
      if (!F(c).have_fix) return 0;
      *out = F(c).fix;
      return 1;
    };
    links.fix_pos_grade = [](const EngineContext* c) { return F(c).have_fix ? F(c).fix.pos_grade : 0; };
    links.first_fix_tick = [](const EngineContext* c) { return F(c).first_fix; };
    links.alm_state = [](const EngineContext* c, int sv) { return F(c).alm_state[sv - 1]; };
    links.sv_usable = [](const EngineContext* c, int sv) { return F(c).usable[sv - 1]; };
    // Reports presence only. The parameter block is not filled even when the answer is 1.
    links.get_utc = [](const EngineContext* c, UtcParams*) { return F(c).utc ? 1 : 0; };
    links.iono_valid = [](const EngineContext* c) { return F(c).iono ? 1 : 0; };
    links.dgps_sv_count = [](const EngineContext* c) { return F(c).dgps_svs; };
    links.acq_assist_present = [](const EngineContext* c) { return F(c).acq_assist ? 1 : 0; };
    links.search_lists = [](const EngineContext* c, uint8_t d[32], int* nd, uint8_t k[32], int* nk) {
      *nd = static_cast<int>(F(c).direct.size());  // may exceed 16: the getter clamps
      *nk = static_cast<int>(F(c).cand.size());
      // With 40 entries in direct, *nd is 40 but only 32 bytes are written, which is all that the
      // caller's array holds.
      for (size_t i = 0; i < F(c).direct.size() && i < 32; ++i) d[i] = F(c).direct[i];
      for (size_t i = 0; i < F(c).cand.size() && i < 32; ++i) k[i] = F(c).cand[i];
    };
    links.elevation = [](const EngineContext* c, int sv) { return static_cast<int>(F(c).elev[sv - 1]); };
    links.azimuth = [](const EngineContext* c, int sv) { return static_cast<int>(F(c).azim[sv - 1]); };
    // A geo_prn of 0 stands for no selection. The outputs are written in either case, and the
    // return value tells them apart.
    links.geo_sel = [](const EngineContext* c, int* prn, float* el, float* az) {
      *prn = F(c).geo_prn;
      *el = F(c).geo_elev;
      *az = F(c).geo_azim;
      return F(c).geo_prn != 0 ? 1 : 0;
    };
    links.pos_fixed_geometry = [](const EngineContext* c) { return F(c).fixed_geometry; };
    links.pos_sol_byte = [](const EngineContext* c) { return F(c).sol_byte; };
    links.pos_elev_mask = [](const EngineContext* c) { return F(c).elev_mask; };
    links.nav_start_check = [](const EngineContext* c) { return F(c).start_check; };
    links.tcxo_ppb = [](const EngineContext* c) { return F(c).tcxo_ppb; };
    // The drift and stamp are written even when restored is false, so the return value decides
    // whether they count.
    links.restored_drift = [](const EngineContext* c, double* d, uint32_t* s) {
      *d = F(c).restored_drift;
      *s = F(c).restored_stamp;
      return F(c).restored ? 1 : 0;
    };
    // Builds nothing; it only compares the scripted number of entries with the minimum asked for,
    // so 4 entries satisfy a minimum of 4 but not 5.
    links.build_meas_report = [](EngineContext* c, int min) { return F(c).meas_entries >= min ? 1 : 0; };
    links.notify_event = [](EngineContext* c, int code, const void* data, uint32_t size) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      // With null data the size is ignored and an empty vector is stored, so nothing is read
      // through the null pointer.
      F(c).notices.push_back({code, std::vector<uint8_t>(p, p + (p ? size : 0))});
    };
    links.dsp_send_cfg = [](EngineContext* c, int on, uint32_t period) { F(c).cfg_sends.push_back({on, period}); };
    links.diff_init_store = [](EngineContext* c, int mode) { F(c).diff_inits.push_back(mode); };
    links.rtcm_ring_reset = [](EngineContext* c) { ++F(c).rtcm_resets; };
    links.sbas_clear_geo_sel = [](EngineContext* c) { ++F(c).geo_clears; };
    links.epoch_clear_context = [](EngineContext* c) { ++F(c).epoch_clears; };
    links.dsp_reset_cfg_words = [](EngineContext* c) { ++F(c).cfg_word_resets; };
    links.clear_step_request = [](EngineContext* c) { ++F(c).step_clears; };
    // Keeps the request for the test and answers with its complement: any non-zero entry in dis
    // gives usable 0.
    links.apply_sv_disable = [](EngineContext* c, const uint8_t dis[32], uint8_t usable[32]) {
      std::memcpy(F(c).disabled, dis, 32);
      for (int i = 0; i < 32; ++i) usable[i] = dis[i] ? 0 : 1;
    };
    links.input_room = [](const EngineContext*, uint16_t* t, uint16_t* f) {
      *t = 0xFFFF;
      *f = 4000;
      return 1;
    };
  }

  // Stamps the time with the fake tick, the same one that dsp_tick returns, so it is brand new
  // when set. Advance fake.tick afterwards to make it age; a change made before the call is
  // absorbed into the stamp.
  void Set_Rx_Time(int week, double tow, int cls) {
    rx.valid = 1;
    rx.week = static_cast<int16_t>(week);
    rx.tow = tow;
    rx.time_class = cls;
    rx.tick = fake.tick;
  }
};

// Builds a message 303 payload: kind, two bytes, record.
struct Msg {
  // Grows by appending only, with no alignment gaps: fields must be added in record order, and
  // gaps filled with pad.
  std::vector<uint8_t> b;
  // The kind goes low byte first and two zero bytes follow, so kind 0x0102 starts the payload as
  // 02 01 00 00.
  explicit Msg(uint16_t kind) : b{static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8), 0, 0} {}
  Msg& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // n must not be negative, as it is converted to an unsigned count.
  Msg& pad(int n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // Goes through Le_Put_U16 so that the payload is little-endian whatever the host's own byte
  // order; the wider writers do the same.
  Msg& u16(uint16_t v) {
    uint8_t t[2];
    Le_Put_U16(t, v);
    b.insert(b.end(), t, t + 2);
    return *this;
  }
  Msg& u32(uint32_t v) {
    uint8_t t[4];
    Le_Put_U32(t, v);
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  Msg& f32(float v) {
    uint8_t t[4];
    Le_Put_F32(t, v);
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  Msg& f64(double v) {
    uint8_t t[8];
    Le_Put_F64(t, v);
    b.insert(b.end(), t, t + 8);
    return *this;
  }
};
