#include "engine/program/host_messages.h"

#include <cstring>
#include <memory>

#include "ce/kernel.h"
#include "engine/store/aid_messages.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_commands.h"
#include "engine/program/host_epoch.h"
#include "engine/program/host_fix_output.h"
#include "engine/program/host_reports.h"
#include "engine/base/le_bytes.h"
#include "engine/store/orb_exchange.h"
#include "engine/program/host_init.h"
#include "engine/program/host_stage_entries.h"
#include "engine/stages/sbas_context.h"
#include "engine/timegeo/gps_time.h"
#include "engine/program/host_state.h"
#include "engine/store/core_sv_getters.h"

namespace {

void CountMessages(int delta) {
  HostState* h = Host_State();
  Host_Lock_Mutex(&h->services, kHostMutexMsgCnt);
  h->message_count.fetch_add(static_cast<uint32_t>(delta));
  Host_Unlock_Mutex(&h->services, kHostMutexMsgCnt);
}

// The engine thread has taken a posted message: it frees it from now on.
void ForgetPosted(EngineMessage* m) {
  HostState* h = Host_State();
  const std::lock_guard lock(h->posted.mu);
  h->posted.waiting.erase(m);
}

void HandleTestMessage(const EngineMessage* m) {
  if (m->length < 9) return;
  const uint32_t kind = Le_Get_U32(m->payload);
  const uint8_t value = m->payload[4];
  const uint32_t second = Le_Get_U32(m->payload + 5);
  DspLink* link = Dsp_Get_Link();
  EngineContext* ctx = Core_Get_Context();
  if (kind == 1) {
    if (value != 0) {
      Tst_Start_SV(ctx, value);
    } else {
      Tst_Stop(link, Dsp_Get_Test_State());
    }
  } else if (kind == 2 && value != 0) {
    Tst_Start_SV2(link, value);
  } else if (kind == 3 && value != 0 && ctx != nullptr) {
    Tst_Start_Doppler(link, ctx->chan_raw, value, static_cast<int>(second));
  }
}

void HandleItemQuery(const EngineMessage* m) {
  if (m->length < 2) return;
  const std::string reply = Host_Query_Dsp_Item(Le_Get_U16(m->payload));
  Host_Write_Port(Host_State()->vport.load(), reply.data(), reply.size());
}

void HandleReinit(const EngineMessage* m) {
  const int type = Host_Restart_Kind(m);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (InitEngine(type, nullptr) == 0) {
      Host_State()->failed_rounds.store(0);
      Host_State()->link_recovery.store(0);
      Host_State()->reinit_pending.store(0);
      return;
    }
    // A baseband that answers at neither speed is not asked again at once: the engine thread
    // goes back to its messages and the link watch tries later.
    if (Dsp_Get_Boot_State()->silent != 0) break;
  }
  Host_State()->link_recovery.store(0);
  // The link watch tries again after its silence's wait, for as long as the engine runs: a
  // baseband that answers again is taken back whenever that is.
  HostState* h = Host_State();
  if (h->failed_rounds.fetch_add(1) + 1 == kReinitRounds) {
    RETAILMSG(1, (u"Positor: re-initialisation failed, trying on quietly\r\n"));
  }
  Host_Listen_After_Failed_Boot();
  h->last_frame_tick.store(ce::GetTickCount());
  h->reinit_pending.store(0);
}

void HandleDspSleep() {
  DspLink* link = Dsp_Get_Link();
  Dsp_Send_Comd0(link);
  Dsp_Set_Link_State(link, kDspLinkAsleep);
}

// Wakes a sleeping baseband. A client opening the port asks for this too; a baseband that is
// not asleep keeps running (waking it would re-boot it and drop the navigation under way).
void HandleDspWake() {
  DspLink* link = Dsp_Get_Link();
  if (Dsp_Get_Link_State(link) != kDspLinkAsleep) return;
  const EngineConfig& cfg = Host_State()->config.engine;
  const int sends = (cfg.interface_kind != 3 && cfg.link_bit_rate >= 460800) ? 3 : 1;
  for (int i = 0; i < sends; ++i) Dsp_Send_Comd2(link);
  Dsp_Set_Link_State(link, kDspLinkWaking);
}

// The processor's start brought no epoch: it is sent again while the engine has taken none since
// the last boot or take-up (once one came, the start took and stands).
void HandleDspStart() {
  DspLink* link = Dsp_Get_Link();
  if (Dsp_Get_Link_State(link) != kDspLinkRunning || Host_State()->epochs_since_start.load() != 0) return;
  Dsp_Send_Start(link, 1);
}

void HandleAiding(const EngineMessage* m) {
  if (m->length < 4) return;
  const uint16_t aiding_id = Le_Get_U16(m->payload);
  EngineContext* ctx = Core_Get_Context();
  const int result = Host_Aiding_Event_Result(ctx != nullptr ? Host_Handle_Aiding(ctx, m->payload, m->length) : -1);
  if (result < 0) return;  // answered by a notice
  HostState* h = Host_State();
  h->event = HostEvent{1, aiding_id, static_cast<uint8_t>(result)};
  if (h->callback != nullptr) h->callback(5);
}

}  // namespace

int Host_Send_Message(EngineMessage* message) {
  HostState* h = Host_State();
  const ce::DWORD thread = h->engine_thread_id.load();
  if (message == nullptr || thread == 0) return -1;
  // Noted before the post: the engine thread may take it at once.
  {
    const std::lock_guard lock(h->posted.mu);
    h->posted.waiting.insert(message);
  }
  if (!ce::PostThreadMessage(thread, ce::WM_USER, 0, reinterpret_cast<ce::LPARAM>(message))) {
    const std::lock_guard lock(h->posted.mu);
    h->posted.waiting.erase(message);
    return -1;
  }
  CountMessages(1);
  return 0;
}

int Host_Post_Message(PostKind kind, const void* payload) {
  EngineMsgId id = EngineMsgId::kNone;
  uint16_t length = 0;
  if (!Host_Message_Type(kind, &id, &length)) return -1;
  EngineMessage* m = Host_New_Message(id, payload, length);
  if (m == nullptr) return -1;
  if (Host_Send_Message(m) != 0) {
    Host_Free_Message(m);
    return -1;
  }
  return 0;
}

int Host_Get_Message(EngineMessage** out) {
  if (out == nullptr) return -1;
  ce::MSG msg;
  const ce::BOOL got = ce::GetMessage(&msg, nullptr, ce::WM_USER, ce::WM_USER);
  if (got == 0 || got == -1) return -1;
  CountMessages(-1);
  *out = reinterpret_cast<EngineMessage*>(msg.lParam);
  ForgetPosted(*out);
  return *out != nullptr ? 0 : -1;
}

uint32_t Host_Get_Message_Count() { return Host_State()->message_count.load(); }

void Host_Clear_Step_Request(EngineContext*) {
  Host_State()->step_request = 0;
  Dsp_Get_Link()->epoch_ready = 0;
}

namespace {

// After an epoch is noted: moves a start's time read from the device's clock back by how long
// the epoch it was paired with was held up on the line, as the epochs after it show.
void Host_Check_Clock_Time(EngineContext* ctx) {
  // A start's time read from the device's clock as its first epoch came held up on the line runs
  // ahead by the hold (a hot start whose reports were held 3.6 s at power-on stamped its sets
  // 4.5 s ahead, then went quiet until the time it found in the satellites caught up): moved back
  // once the epochs after it show the hold, while it is still the clock's.
  const int32_t late_ms = Epoch_Lag_Clock_Time_Late_Ms(&Host_State()->epoch_lag);
  RxTime* rx = ctx->rx_time;
  if (late_ms <= 0 || !rx->valid || rx->time_class > kClockTimeClassMax) return;
  Time_Add_Sec_To_TOW(-static_cast<double>(late_ms) / 1000.0, &rx->tow, &rx->week);
}

}  // namespace

void Host_Step_Run_State(EngineContext* ctx) {
  DspLink* link = Dsp_Get_Link();
  if (link->epoch_ready != 0) {
    link->epoch_ready = 0;
    HostState* h = Host_State();
    h->epochs_since_start.fetch_add(1);
    // The epoch's own tick: the timing record takes it only as the epoch is processed.
    const uint32_t epoch_tick = link->reports != nullptr ? link->reports->tick : ctx->timing->tick;
    Epoch_Lag_Note(&h->epoch_lag, ce::GetTickCount(), epoch_tick);
    Host_Check_Clock_Time(ctx);
    if (ctx->run_state != RunState::kRestartRequested) Epoch_Step_Run_State(ctx);
  }
  // Reports going back in time restart the run at once, with the report set just taken as the
  // first epoch's: left for the next step, the run would wait in its first epoch for a set that
  // only a normal epoch takes, and never run again.
  if (link->run_restart_req != 0) {
    link->run_restart_req = 0;
    Epoch_Request_Start(ctx);
  }
}

void Host_Handle_Frame(HostCallback callback) {
  DspLink* link = Dsp_Get_Link();
  EngineContext* ctx = Core_Get_Context();
  HostState* h = Host_State();
  Host_Lock_Mutex(&h->services, kHostMutexBinQ);
  Dsp_Process_Frames(link);
  Dsp_Collect_Reports(link);
  Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
  if (ctx == nullptr) return;
  Host_Step_Run_State(ctx);
  ProcessEpoch(ctx);
  Nav_Sync_Page_Time(ctx);
  if (h->epoch_output == 1) {
    h->epoch_output = 0;
    Host_Clear_Start_Flag();
    if (Host_Test_Report_Pending() && Host_Put_Test_Report() == 0) Host_Reset_Test_Report();
    if (callback != nullptr) callback(0);
  }
}

int Host_Engine_Callback(int kind) {
  if (kind != 0) return 0;
  HostState* h = Host_State();
  if (h->clock_set_request.load() == 1 && Host_Set_Clock_From_Fix() == 1) h->clock_set_request.store(0);
  SendNmeaSentences();
  EngineContext* ctx = Core_Get_Context();
  if (ctx != nullptr) {
    Host_Publish_Receiver_Time(ctx);
    Orb_Exchange(ctx);
  }
  return 0;
}

void Host_Publish_Receiver_Time(EngineContext* ctx) {
  int16_t week = 0;
  int32_t sow = 0;
  uint64_t packed = 0;
  if (Core_Get_Week_Sec(ctx, &week, &sow) == 0 && week > 0) {
    packed =
        (uint64_t{1} << 63) | (static_cast<uint64_t>(static_cast<uint16_t>(week)) << 32) | static_cast<uint32_t>(sow);
  }
  Host_State()->receiver_time.store(packed);
}

int Host_Read_Receiver_Time(void*, int* week, uint32_t* sow) {
  const uint64_t packed = Host_State()->receiver_time.load();
  if ((packed >> 63) == 0) return -1;
  *week = static_cast<int>((packed >> 32) & 0xFFFF);
  *sow = static_cast<uint32_t>(packed);
  return 0;
}

void Host_Notify_Event(uint16_t code) {
  HostState* h = Host_State();
  h->event.code = code;
  if (h->callback != nullptr) h->callback(5);
}

void Host_Publish_Settings() {
  HostSettings s{};
  if (Host_Get_Info(kHostInfoSettings, &s) != 0) return;
  HostSettingsCopy& copy = Host_State()->settings_copy;
  const std::lock_guard lock(copy.mu);
  copy.settings = s;
  copy.valid = true;
}

bool Host_Read_Settings_Copy(HostSettings* out) {
  HostSettingsCopy& copy = Host_State()->settings_copy;
  const std::lock_guard lock(copy.mu);
  if (!copy.valid) return false;
  *out = copy.settings;
  return true;
}

int RunEngineLoop(HostCallback callback) {
  HostState* h = Host_State();
  h->callback = callback;
  Host_Publish_Settings();
  for (;;) {
    EngineMessage* m = nullptr;
    if (Host_Get_Message(&m) != 0) return -1;
    // Freed also when the process is ended while the engine works on it.
    const std::unique_ptr<EngineMessage, void (*)(EngineMessage*)> owned(m, Host_Free_Message);
    bool stop = false;
    switch (m->id) {
      case EngineMsgId::kRtcm:
        if (EngineContext* ctx = Core_Get_Context()) Dgps_Take_Rtcm(ctx);
        break;
      case EngineMsgId::kAiding:
        HandleAiding(m);
        break;
      case EngineMsgId::kStop:
        stop = true;
        break;
      case EngineMsgId::kRestart:
        Dsp_Restart(Dsp_Get_Link(), 1, Host_Restart_Hooks());
        break;
      case EngineMsgId::kCallback2:
        if (callback != nullptr) callback(2);
        break;
      case EngineMsgId::kTest:
        HandleTestMessage(m);
        break;
      case EngineMsgId::kSettings:
        Host_Apply_Settings(m->payload, m->length);
        break;
      case EngineMsgId::kFixParams:
        Host_Apply_Fix_Params(m->payload, m->length);
        break;
      case EngineMsgId::kReinit:
        HandleReinit(m);
        break;
      case EngineMsgId::kInputRoom:
        if (m->length >= 2) Dsp_Get_Link()->room_threshold = Le_Get_U16(m->payload);
        break;
      case EngineMsgId::kDspSleep:
        HandleDspSleep();
        break;
      case EngineMsgId::kDspWake:
        HandleDspWake();
        break;
      case EngineMsgId::kDspStart:
        HandleDspStart();
        break;
      case EngineMsgId::kItemQuery:
        HandleItemQuery(m);
        break;
      default:
        Host_Handle_Frame(callback);
        break;
    }
    if (!stop) Host_Publish_Settings();
    if (stop) {
      // Messages that arrived behind the stop request are freed with it.
      ce::MSG rest;
      while (ce::PeekMessage(&rest, nullptr, ce::WM_USER, ce::WM_USER, ce::PM_REMOVE)) {
        auto* left = reinterpret_cast<EngineMessage*>(rest.lParam);
        ForgetPosted(left);
        Host_Free_Message(left);
      }
      return 0;
    }
  }
}

ce::DWORD EngineThread(ce::LPVOID) {
  ce::CeSetThreadPriority(ce::GetCurrentThread(), Host_State()->config.host.thread_kor_priority);
  return static_cast<ce::DWORD>(RunEngineLoop(Host_Engine_Callback));
}
