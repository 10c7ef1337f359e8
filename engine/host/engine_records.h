// Every record of one engine in one object (see engine_state.h for its life).
#pragma once

#include "engine/host/aid_messages.h"
#include "engine/host/aid_store.h"
#include "engine/host/ast_state.h"
#include "engine/host/core_links.h"
#include "engine/host/dbg_epoch_trace.h"
#include "engine/host/dbg_registers.h"
#include "engine/host/dbg_trace_lines.h"
#include "engine/host/dsp_boot.h"
#include "engine/host/dsp_control.h"
#include "engine/host/dsp_link.h"
#include "engine/host/dsp_reports.h"
#include "engine/host/engine_context.h"
#include "engine/host/engine_test_cmds.h"
#include "engine/host/host_meas_report.h"
#include "engine/host/host_reports.h"
#include "engine/host/host_state.h"
#include "engine/host/nv_file.h"
#include "engine/host/nv_image.h"
#include "engine/host/nv_settings.h"
#include "engine/host/orb_exchange.h"
#include "engine/measure/acq_plan.h"
#include "engine/measure/acq_records.h"
#include "engine/measure/acq_stage.h"
#include "engine/measure/chan_meas_set.h"
#include "engine/measure/dsp_ctl_state.h"
#include "engine/measure/eph_slot_store.h"
#include "engine/measure/meas_state.h"
#include "engine/measure/nav_data_store.h"
#include "engine/measure/nav_msg_stage.h"
#include "engine/measure/nav_page_store.h"
#include "engine/measure/run_timing.h"
#include "engine/measure/sv_state_table.h"
#include "engine/measure/week_rollover.h"
#include "engine/solution/dgps_store.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_stage.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/sbas_geo_sel.h"
#include "engine/solution/sbas_iono.h"
#include "engine/solution/sbas_stage.h"
#include "engine/solution/sbas_store.h"

// Baseband-link records: the link, the report block it fills and the hand-over records.
struct DspRecords {
  DspLink link;
  DspReportBlock reports;
  DspTiming timing;
  DspChanRaw chan_raw;
  DspSubframeSet subframes;
  DspSbasMsgSet sbas;
  DspBootState boot;
  DspCfgWords cfg;
  TstState test;
};

// SBAS and DGPS records.
struct SbasRecords {
  DiffCorrArea diff;  // the SBAS store and the DGPS store
  SbasIonoWork iono;
  SbasGeoSel geo_sel;
  SbasEpochWork work;
};

// The SV request list and the record of the last programme and mask sent.
struct ChanProgRecords {
  uint8_t requests[32];
  DbgChanProg sent_prog;
  uint8_t prog_sent;
  uint32_t sent_mask;
  uint8_t mask_sent;
};

struct EngineRecords {
  EngineContext context;
  EngineContext* current;  // the context the stages use (a test may set its own)
  RxTime rx_time;
  EngineSettings settings;
  TimeAidRecord time_aid;
  NvImage nv;
  NvStoreState nv_store;
  NvFixRate fix_rate;
  NvSettings nv_settings;
  AidStore aid;
  AstState ast;
  AidInputState aid_input;
  OrbExchange orb;
  CoreLinks links;
  DspCtlState ctl;
  RunTiming run_timing;
  WeekTrack week_track;
  NavDataStore nav;
  NavMsgState nav_msg;
  EphSlotStore eph_slots;
  NavPageStore pages;
  ChanMeasSet meas;
  MeasState meas_state;
  SvFlagRec sv_flags;
  SvAzElTable az_el;
  SvStateTable sv_states;
  SvRefreshState sv_refresh;
  NavFix fix;
  PosState pos;
  AcqAssState acq;
  AcqSearchPlan search_plan;
  PosStage pos_stage;
  AcqFollowState follow;  // the followed channel of the blind search
  DspRecords dsp;
  SbasRecords sbas;
  ChanProgRecords prog;
  MeasReport meas_report;
  DbgRegisters dbg;
  DbgTraceState trace;
  HostReportState reports;
  HostState host;  // the program's threads, ports and settings
};
