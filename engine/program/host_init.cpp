// Engine initialisation: configuration into the engine, the non-volatile image, the
// context, the baseband link and its boot.
#include <cstring>
#include <numbers>

#include "ce/kernel.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/link/dsp_port.h"
#include "engine/link/text_ring.h"
#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/host_services.h"
#include "engine/base/engine_context.h"
#include "engine/records/engine_records.h"
#include "engine/program/host_epoch.h"
#include "engine/program/host_fix_output.h"
#include "engine/program/host_init.h"
#include "engine/program/host_meas_report.h"
#include "engine/program/host_messages.h"
#include "engine/program/host_stage_entries.h"
#include "engine/program/host_reports.h"
#include "engine/program/host_state.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_settings.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/nav_core_links.h"
#include "engine/sbas/sbas_core_links.h"
#include "engine/stages/pos_stage.h"

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

int PostMessage(void*, uint16_t id, const uint8_t* payload, uint16_t len) {
  if (id == Msg_Code(EngineMsgId::kDspFrame)) {
    Host_State()->last_frame_tick.store(ce::GetTickCount());
    Host_State()->frame_count.fetch_add(1);
  }
  EngineMessage* m = Host_New_Message(static_cast<EngineMsgId>(id), payload, len);
  if (m == nullptr) return -1;
  if (Host_Send_Message(m) != 0) {
    Host_Free_Message(m);
    return -1;
  }
  return 0;
}
uint32_t MessageCount(void*) { return Host_Get_Message_Count(); }
void HostCallbackHook(void*, int kind) {
  HostState* h = Host_State();
  if (h->callback != nullptr) h->callback(kind);
}
int DiscardTrace(void*, const char*, uint32_t) { return 0; }

void StoreFixRate(void*) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx != nullptr) Nv_Store_Fix_Rate(ctx->nv, ctx->fix_rate);
}
void RequestRestart(void*) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx != nullptr) ctx->run_state = RunState::kRestartRequested;
}
void ClearStore(void*, int kind) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr) return;
  switch (kind) {
    case 2:
      Nv_Clear_For_Warm(ctx->nv);
      break;
    case 3:
      Nv_Clear_For_Cold(ctx->nv);
      Nv_Clear_For_Warm(ctx->nv);
      break;
    case 4:
      Nv_Clear_All(ctx->nv);
      Nv_Set_Clear_Request(ctx->nv, 0x0020);
      break;
    default:
      break;
  }
}
void SaveStore(void*) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx != nullptr) Nv_Save(ctx->nv_store, ctx->nv, 1);
}

void SetupLinkIo() {
  HostState* h = Host_State();
  DspHostIo io = Host_Dsp_Io(&h->services);
  io.post_message = PostMessage;
  io.message_count = MessageCount;
  io.host_callback = HostCallbackHook;
  io.write_trace = DiscardTrace;
  DspLink* link = Dsp_Get_Link();
  Dsp_Link_Init(link, io);
}

void ResetCfgWords(EngineContext*) {
  DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  cfg->word3 = 0xFFFF;
  cfg->word4 = 0xFFFF;
  cfg->period = 1000;
}

int InputRoom(const EngineContext*, uint16_t* threshold, uint16_t* free_space) {
  DspLink* link = Dsp_Get_Link();
  *threshold = link->room_threshold;
  DspPort* port = Dsp_Get_Port(link, 1);
  *free_space = port != nullptr && port->in != nullptr ? static_cast<uint16_t>(Txt_Get_Free(port->in)) : 0;
  return 1;
}

uint32_t TcxoPpb(const EngineContext*) { return Host_State()->engine_config.engine.tcxo_ppb; }

int HostUtc(const EngineContext*, int64_t* unix_seconds, double* millis) {
  return Host_Get_UTC_Seconds(unix_seconds, millis);
}

void StartPosition(const EngineContext*, double* lat, double* lon) {
  const KorConfig& cfg = Host_State()->engine_config;
  *lat = cfg.engine.start_lat;
  *lon = cfg.engine.start_lon;
}

void NotifyEvent(EngineContext*, int code, const void*, uint32_t) { Host_Notify_Event(static_cast<uint16_t>(code)); }

// The millisecond tick of the baseband's last timing values.
uint32_t DspTick(const EngineContext* ctx) { return ctx->timing != nullptr ? ctx->timing->tick : 0; }

// The receiver configuration command, off (0) or on, with its period.
void SendCfg(EngineContext*, int on, uint32_t period) {
  Dsp_Send_Cfg(Dsp_Get_Link(), Dsp_Get_Cfg_Words(), on, static_cast<uint16_t>(period));
}

// The rest of the hooks table: the host's entries, the stores', and the named "no data"
// defaults. Returns false, naming the entry, when one is still empty.
bool FillHostLinks() {
  CoreLinks* l = Core_Get_Links();
  Core_Fill_No_Data_Links(l);
  l->epoch_clear_context = Epoch_Clear_Context;
  l->dsp_reset_cfg_words = ResetCfgWords;
  l->clear_step_request = Host_Clear_Step_Request;
  l->input_room = InputRoom;
  l->tcxo_ppb = TcxoPpb;
  l->host_utc = HostUtc;
  l->start_position = StartPosition;
  l->notify_event = NotifyEvent;
  l->sbas_clear_geo_sel = Sbas_Clear_Ctx_Geo_Sel;
  l->dsp_tick = DspTick;
  l->dsp_send_cfg = SendCfg;
  Nav_Fill_Core_Links(l);
  Sbas_Fill_Core_Links(l);
  Pos_Fill_Host_Links(l);
  l->build_meas_report = Host_Build_Meas_Report_Link;
  if (const char* missing = Core_Links_First_Missing(*l)) {
    RETAILMSG(1, (u"Positor: engine hook %S is not filled\r\n", missing));
    return false;
  }
  return true;
}

bool InitCore(HostState* h) {
  EngineContext* ctx = Core_Setup_Context();
  Sbas_Bind_Records(ctx);
  if (!FillHostLinks()) return false;
  ctx->pos_stage->env.elev_mask = h->config.engine.elev_mask_deg;
  Dsp_Bind_Records(ctx);
  char file[kNvPathMax];
  const char16_t* wide = h->config.host.nv_file;
  size_t i = 0;
  for (; wide[i] != 0 && i + 1 < sizeof file; ++i) file[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
  file[i] = '\0';
  Nv_Setup_Store(ctx->nv_store, Nv_Device_File_Ops(), file, h->config.engine.fix_interval_ms);
  Nv_Load(ctx->nv_store, ctx->nv);
  Nv_Apply_Clear_Requests(ctx->nv);
  Nv_Check_Fix_Rate(ctx->nv, h->config.engine.fix_interval_ms, ctx->fix_rate);
  NvSettingsDefaults defaults{};
  defaults.dgps_mode = static_cast<int32_t>(h->config.engine.dgps_mode);
  defaults.sbas_prn = h->config.engine.sbas_prn;
  defaults.sbas_test_mode = static_cast<int32_t>(h->config.engine.sbas_test_mode);
  defaults.datum = static_cast<int32_t>(h->config.engine.datum_index);
  Nv_Check_Settings(ctx->nv, &defaults, ctx->nv_settings);
  // The reader thread feeds port 1 under the packet-queue mutex: rebuilt under it, the ports
  // and the queue are never seen half made.
  DspLink* link = Dsp_Get_Link();
  Host_Lock_Mutex(&h->services, kHostMutexBinQ);
  Dsp_Init_Ports(link);
  Dsp_Init_Frame_Queue(link);
  Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
  return true;
}

void InitState() {
  EngineContext* ctx = Core_Get_Context();
  Host_Init_Report_State();
  Time_Init_Week_Rollover(ctx);
  Core_Clear_Aid_Store(ctx->aid);
  Nv_Clear_Week_TOW(ctx->nv);
  Nav_Reset_Masks(ctx);
  HostServices* services = &Host_State()->services;
  Host_Lock_Mutex(services, kHostMutexBinQ);
  Dsp_Init_Frame_Queue(Dsp_Get_Link());
  Host_Unlock_Mutex(services, kHostMutexBinQ);
  Ast_Init(ctx->ast);
  Epoch_Reset_Context(ctx);
  Epoch_Set_Start_Flags(ctx, Host_State()->config.engine.opmode_flags);
}

}  // namespace

const DspRestartHooks* Host_Restart_Hooks() {
  static constexpr DspRestartHooks kHooks{nullptr, StoreFixRate, RequestRestart, ClearStore, SaveStore};
  return &kHooks;
}

void Host_Final_Save() {
  EngineContext* ctx = Core_Get_Context();
  if (ctx != nullptr && ctx->nv_store != nullptr && ctx->nv_store->ops != nullptr) Nv_Save(ctx->nv_store, ctx->nv, 1);
}

void Host_Listen_After_Failed_Boot() {
  HostState* h = Host_State();
  DspLink* link = Dsp_Get_Link();
  const EngineConfig& cfg = h->engine_config.engine;
  if (Dsp_Get_Link_State(link) != kDspLinkBootFailed || cfg.interface_kind == 0) return;
  Host_Set_Dsp_Line(link, cfg.link_bit_rate, cfg.interface_kind == 2 ? 1 : 0);
  h->heard_after_failure.store(0);
}

namespace {

int InitEngineOnce(int restart_type, const EngineConfig* config);

}  // namespace

int InitEngine(int restart_type, const EngineConfig* config) {
  HostState* h = Host_State();
  h->initialising.store(1);
  const int r = InitEngineOnce(restart_type, config);
  // The link watch counts the silence from here: a boot is no silence.
  h->last_frame_tick.store(r == 0 ? ce::GetTickCount() : h->last_frame_tick.load());
  if (r == 0) {
    h->epochs_since_start.store(0);
    h->started_tick.store(ce::GetTickCount() | 1u);
  }
  h->initialising.store(0);
  return r;
}

namespace {

DspBootConfig BootConfig(const EngineConfig& cfg) {
  DspBootConfig boot;
  boot.dsp_interface = static_cast<uint32_t>(cfg.interface_kind);
  boot.baudrate = cfg.link_bit_rate;
  boot.tcxo_hz = cfg.tcxo_hz;
  boot.pps_mode = static_cast<uint32_t>(cfg.pps_mode);
  boot.internal_lna = cfg.internal_lna;
  return boot;
}

int InitEngineOnce(int restart_type, const EngineConfig* config) {
  HostState* h = Host_State();
  if (config != nullptr) {
    h->engine_config.engine = *config;
    h->engine_config.engine.start_lat = config->start_lat * kDegToRad;
    h->engine_config.engine.start_lon = config->start_lon * kDegToRad;
    if (h->engine_config.engine.tcxo_ppb < 100) h->engine_config.engine.tcxo_ppb = 500;
    Nav_Clear_Store();
  }
  DspLink* link = Dsp_Get_Link();
  bool running = false;
  if (h->first_init) {
    // StartHost creates the mutex before the reader thread starts; a test may come here first.
    if (!Host_Has_Mutex(&h->services, kHostMutexBinQ) && Host_Create_Mutex(&h->services, kHostMutexBinQ) != 0) {
      RETAILMSG(1, (u"Positor: packet queue mutex not created\r\n"));
      return -1;
    }
    h->first_init = 0;
    Host_Lock_Mutex(&h->services, kHostMutexBinQ);
    SetupLinkIo();
    link->room_threshold = 0xFFFF;
    link->room_notice = 1;
    Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
    Dsp_Set_Link_State(link, kDspLinkRunning);
    Host_Reset_Test_Report();
  } else {
    const EngineConfig& cfg = h->engine_config.engine;
    // The link watch's restart after a silence: a processor that still runs its program (its
    // line quiet for a while) is taken up as it is, without the reset and the download that a
    // lossy line may not carry; one that does not answer is not reset either (its answers may
    // be what is lost; one that reset itself listens at the boot speed, where the boot finds
    // it). One that was taken up and sent nothing since is reset.
    const bool stale = h->taken_up != 0 && h->frame_count.load() == h->frames_at_take_up;
    const bool keep = h->link_recovery.load() != 0 && !stale && cfg.interface_kind != 0;
    // One that a boot started but did not configure is not taken up: the boot configures it.
    if (keep && Dsp_Get_Boot_State()->unconfigured == 0) {
      const DspBootConfig boot = BootConfig(cfg);
      running = Dsp_Find_Running(link, &boot) == 1;
    }
    h->taken_up = running ? 1 : 0;
    h->frames_at_take_up = h->frame_count.load();
    if (keep) {
      Dsp_Restart_Keeping_Processor(link, restart_type, Host_Restart_Hooks());
    } else {
      // After a boot that failed, the port is left at the boot speed; a processor that kept
      // running (its replies lost for a while) listens at the target speed: the restart's reset
      // goes there.
      if (Dsp_Get_Link_State(link) == kDspLinkBootFailed && cfg.interface_kind != 0) {
        Host_Set_Dsp_Line(link, cfg.link_bit_rate, cfg.interface_kind == 2 ? 1 : 0);
      }
      Dsp_Restart(link, restart_type, Host_Restart_Hooks());
    }
  }
  if (!InitCore(h)) return -1;
  InitState();
  Host_Forget_Last_Set();
  Epoch_Lag_Reset(&h->epoch_lag);
  const EngineConfig& cfg = h->engine_config.engine;
  if (cfg.interface_kind != 0) {
    const DspBootConfig boot = BootConfig(cfg);
    DspBootState* boot_state = Dsp_Get_Boot_State();
    boot_state->keep_running = h->link_recovery.load() != 0 ? 1 : 0;
    const int booted = running ? kBootDone : Dsp_Boot_With_Retries(link, boot_state, &boot);
    boot_state->keep_running = 0;
    // The link watch's restart keeps the subframe words collected before it, whether it found the
    // baseband reset (in its boot loader, loaded again) or took it up as it ran through a silence:
    // the satellites broadcast the same words, filed under their issue, and they go on being
    // completed. Every other restart starts its collection afresh.
    Core_Get_Context()->keep_nav_msg =
        booted == kBootDone && h->link_recovery.load() != 0 && (running || boot_state->program_loaded != 0) ? 1 : 0;
    if (booted != kBootDone) {
      RETAILMSG(1, (u"Positor: baseband boot ended with %d\r\n", booted));
      return -1;
    }
    Dsp_Set_Link_State(link, kDspLinkRunning);
    Dsp_Send_Start(link, 0);
  }
  return 0;
}

}  // namespace
