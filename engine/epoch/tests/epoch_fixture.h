// Engine context wired to the engine's link record over an in-memory host, with the
// solution records the epoch steps read.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/link/dsp_link.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/records/engine_records.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/run_timing.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"
#include "engine/sbas/sbas_geo_sel.h"
#include "engine/epoch/tests/stage_stubs.h"

// The fixture owns the solution records and the context only points at them, so those pointers are
// good just for the life of one test. SetUp may be called again inside a test to get a fresh start
// for the next table row.
class EpochFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_Stubs();
    // The link is initialised first, since the host operations it installs are replaced one by one
    // below.
    Dsp_Link_Init(Dsp_Get_Link(), host.Io());
    Dsp_Get_Link()->io.tick_ms = [](void* u) { return static_cast<EpochFixture*>(u)->now_ms; };
    // The replaced callbacks cast the user pointer back to the fixture, so it has to be this
    // object.
    Dsp_Get_Link()->io.user = this;
    // The fake host's other operations take the host record as their user pointer.
    Dsp_Get_Link()->io.write_port = nullptr;
    Dsp_Get_Link()->io.write_trace = [](void* u, const char* t, uint32_t n) {
      static_cast<EpochFixture*>(u)->host.traces.emplace_back(t, n);
      return 0;
    };
    Dsp_Get_Link()->io.engine = this;
    ctx = Core_Setup_Context();
    Dsp_Bind_Records(ctx);
    std::memset(&fix, 0, sizeof fix);
    std::memset(&pos, 0, sizeof pos);
    std::memset(&meas, 0, sizeof meas);
    std::memset(&flags, 0, sizeof flags);
    std::memset(&geo, 0, sizeof geo);
    ctx->fix = &fix;
    ctx->pos = &pos;
    ctx->meas = &meas;
    ctx->sv_flags = &flags;
    ctx->sbas_geo_sel = &geo;
    // These records belong to the context and are zeroed in place, so values from an earlier setup
    // do not remain.
    std::memset(ctx->ctl, 0, sizeof *ctx->ctl);
    std::memset(ctx->run_timing, 0, sizeof *ctx->run_timing);
    std::memset(ctx->settings, 0, sizeof *ctx->settings);
    std::memset(ctx->rx_time, 0, sizeof *ctx->rx_time);
  }

  // Command trace lines written since the last call, e.g. "COMD 2", "COMD 25 3".
  std::vector<std::string> Commands() {
    // Keeps the text between the first '#' and the last " &", drops leading spaces and squeezes
    // runs of them: "#COMD 25   3 &" becomes "COMD 25 3". Traces without both marks are skipped.
    std::vector<std::string> out;
    for (const std::string& t : host.traces) {
      const size_t hash = t.find('#');
      const size_t amp = t.rfind(" &");
      if (hash == std::string::npos || amp == std::string::npos) continue;
      std::string body = t.substr(hash + 1, amp - hash - 1);
      std::string squeezed;
      for (char c : body) {
        if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
        squeezed += c;
      }
      out.push_back(squeezed);
    }
    // Emptied so that the next call returns only commands sent after this one.
    host.traces.clear();
    return out;
  }

  void ReportsReady(uint32_t tick) {
    Dsp_Get_Link()->reports->ready = 1;
    Dsp_Get_Link()->reports->tick = tick;
  }

  FakeHost host;
  // The link's millisecond clock, moved by the test itself; SetUp does not reset it. AdvanceTiming
  // takes a previous reading of 0 as none, so no time elapses until a nonzero value has been read
  // once.
  uint32_t now_ms = 0;
  EngineContext* ctx = nullptr;
  NavFix fix;
  PosState pos;
  ChanMeasSet meas;
  SvFlagRec flags;
  SbasGeoSel geo;
};
