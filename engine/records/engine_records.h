// The records the engine context points at, in one block of the engine (engine_state.h);
// the link, SBAS, trace and program records are blocks of their own modules.
#pragma once

#include "engine/store/aid_messages.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_settings.h"
#include "engine/store/orb_exchange.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/measure/meas_state.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/nav_msg_stage.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/base/run_timing.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/store/week_rollover.h"
#include "engine/sbas/dgps_store.h"
#include "engine/solution/nav_fix.h"
#include "engine/stages/pos_stage.h"
#include "engine/solution/pos_state.h"
#include "engine/sbas/sbas_geo_sel.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/sbas/sbas_store.h"

struct EngineRecords {
  EngineContext context;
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
};

// Zero the context, run state 2, point every field at its record, make it current.
EngineContext* Core_Setup_Context();
