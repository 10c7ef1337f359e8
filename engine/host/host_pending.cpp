// Stand-ins for engine stages that are not in the build yet: each does nothing, so the
// engine runs its epochs and reports no fix.
#include "engine/host/host_pending.h"

#include "engine/host/dsp_control.h"
#include "engine/host/dsp_records.h"
#include "engine/host/dsp_reports.h"
#include "engine/host/engine_context.h"

void Epoch_Request_Start(EngineContext* ctx) { ctx->run_state = 3; }
void Epoch_Step_Run_State(EngineContext* ctx) {
  // The report hand-over of states 2, 4 and 5 (no periodic mode).
  DspLink* link = Dsp_Get_Link();
  const int s = ctx->run_state;
  if (s != 2 && s != 4 && s != 5) return;
  const bool taken = Dsp_Take_Reports(link, ctx->timing, ctx->chan_raw, ctx->sbas_msgs, ctx->subframes) == 1;
  if (taken) {
    if (s == 2) ctx->run_state = 3;
    if (s == 4) ctx->run_state = 5;
  } else {
    if (s == 5) ctx->run_state = 4;
    Dsp_Send_Comd2(link);
  }
}
void Epoch_Run_First(EngineContext*) {}
void Epoch_Run_Restart(EngineContext*) {}
void Epoch_Run_Nav_Msg(EngineContext*) {}
void Epoch_Run_Meas(EngineContext*) {}
void Epoch_Run_Visibility(EngineContext*) {}
void Epoch_Run_Sbas(EngineContext*) {}
void Epoch_Run_Pos(EngineContext*) {}
void Epoch_Run_AcqAss(EngineContext*) {}
void Epoch_Reset_Context(EngineContext* ctx) { ctx->run_state = 2; }
void Epoch_Set_Start_Flags(EngineContext*) {}
void Time_Init_Week_Rollover(EngineContext*) {}
void Ctl_Update_Comd25(EngineContext*) {}
void Ctl_Update_Comd26(EngineContext*) {}
void Ctl_Update_Comd27(EngineContext*) {}
void Ctl_Update_Chnl_Ctrl(EngineContext*) {}
void Sbas_Run_Geo_Sel(EngineContext*) {}
void Nav_Sync_Page_Time(EngineContext*) {}
void Nav_Clear_Store() {}
void Nav_Reset_Masks(EngineContext*) {}
void Nav_Clear_Change_Word(EngineContext*) {}
void Dsp_Send_Chan_Prog(EngineContext*) {}
void Epoch_Send_SV_Mask(EngineContext*) {}
int Time_Get_Fix_Time(const EngineContext*, int*, double*, double*, uint32_t*) { return -1; }
int Core_Is_Output_Allowed(const EngineContext*) { return 1; }
int Core_Get_Dyn_Mode(const EngineContext* ctx) { return ctx->settings != nullptr ? ctx->settings->dyn_mode : 0; }
int Core_Get_Pos_Grade(const EngineContext*) { return 0; }
int Core_Set_Fix_Interval(EngineContext* ctx, uint32_t interval, uint32_t on_time, uint32_t cycle, float h_limit,
                          float v_limit) {
  if (interval == 0) return 0;
  ctx->settings->fix_interval = interval;
  ctx->settings->on_time = on_time;
  ctx->settings->cycle_time = cycle;
  ctx->settings->h_limit = h_limit;
  ctx->settings->v_limit = v_limit;
  return 1;
}
void Core_Clear_Aid_Store(EngineContext*) {}
uint8_t Core_Get_Comd21_Request(EngineContext*) { return 0; }
void Ast_Epoch(EngineContext*) {}
void Ast_Refresh(EngineContext*) {}
void Dbg_Clear() {}
void Dbg_Fill_Status(EngineContext*) {}
void Dbg_Write_Epoch_Trace(EngineContext*) {}
void Tst_Step(EngineContext*) {}

// ---- Host pieces of other modules ----------------------------------------------------
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "engine/host/host_fix_view.h"
#include "engine/host/host_info.h"
#include "engine/host/host_state.h"
#include "engine/host/nv_file.h"

namespace {

void ToWide(const char* in, char16_t* out, size_t cap) {
  size_t i = 0;
  for (; in[i] != 0 && i + 1 < cap; ++i) out[i] = static_cast<unsigned char>(in[i]);
  out[i] = 0;
}

int CeOpen(void*, const char* path, int truncate, intptr_t* handle) {
  char16_t w[kNvPathMax];
  ToWide(path, w, kNvPathMax);
  ce::HANDLE h = ce::CreateFile(w, ce::GENERIC_READ | ce::GENERIC_WRITE, ce::FILE_SHARE_READ, nullptr,
                                truncate ? ce::CREATE_ALWAYS : ce::OPEN_ALWAYS, 0, nullptr);
  if (h == ce::INVALID_HANDLE_VALUE) return -1;
  *handle = static_cast<intptr_t>(h.value);
  return 0;
}
ce::HANDLE AsHandle(intptr_t v) { return ce::HANDLE(static_cast<uint32_t>(v)); }
int CeRead(void*, intptr_t handle, uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
  ce::HANDLE h = AsHandle(handle);
  if (ce::SetFilePointer(h, static_cast<ce::LONG>(offset), nullptr, ce::FILE_BEGIN) == 0xFFFFFFFFu) return -1;
  ce::DWORD n = 0;
  if (!ce::ReadFile(h, buf, len, &n, nullptr)) return -1;
  *count = n;
  return 0;
}
int CeWrite(void*, intptr_t handle, const uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
  ce::HANDLE h = AsHandle(handle);
  if (ce::SetFilePointer(h, static_cast<ce::LONG>(offset), nullptr, ce::FILE_BEGIN) == 0xFFFFFFFFu) return -1;
  ce::DWORD n = 0;
  if (!ce::WriteFile(h, buf, len, &n, nullptr)) return -1;
  *count = n;
  return 0;
}
int CeClose(void*, intptr_t handle) { return ce::CloseHandle(AsHandle(handle)) ? 0 : -1; }
int CeReplace(void*, const char* from, const char* to) {
  char16_t a[kNvPathMax], b[kNvPathMax];
  ToWide(from, a, kNvPathMax);
  ToWide(to, b, kNvPathMax);
  ce::DeleteFile(b);
  return ce::MoveFile(a, b) ? 0 : -1;
}
int CeRemove(void*, const char* path) {
  char16_t w[kNvPathMax];
  ToWide(path, w, kNvPathMax);
  return ce::DeleteFile(w) ? 0 : -1;
}

constexpr NvFileOps kCeOps{nullptr, CeOpen, CeRead, CeWrite, CeClose, CeReplace, CeRemove};

}  // namespace

const NvFileOps* Nv_Device_File_Ops() { return &kCeOps; }
int Tst_Start_SV(DspLink*, TstState*, int) { return 0; }
ce::DWORD OrbThread(ce::LPVOID) {
  HostState* h = Host_State();
  while (h->stop_orb.load() == 0) ce::Sleep(500);
  return 0;
}
void Orb_Wake_Thread() {}

int Host_Get_Info(int type, void* out) {
  EngineContext* ctx = Core_Get_Context();
  if (out == nullptr || ctx == nullptr) return -1;
  if (type == kHostInfoSettings) {
    auto* s = static_cast<HostSettings*>(out);
    std::memset(s, 0, sizeof *s);
    s->dgps_mode = ctx->settings->dgps_mode;
    s->settings_byte = ctx->settings->option_byte;
    s->test_mode_off = ctx->settings->sbas_test_flag == 0 ? 1 : 0;
    s->sbas_prn = ctx->settings->sbas_prn;
    s->flag_a_off = ctx->settings->flag_a == 0 ? 1 : 0;
    s->flag_b_on = ctx->settings->flag_b == 1 ? 1 : 0;
    return 0;
  }
  return -1;
}

void Host_Apply_Settings(const uint8_t* payload, uint16_t length) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || length < sizeof(HostSettings)) return;
  HostSettings s;
  std::memcpy(&s, payload, sizeof s);
  if (s.dgps_mode >= 0 && s.dgps_mode < 3) {
    ctx->settings->dgps_mode = s.dgps_mode;
    ctx->settings->sbas_on = s.dgps_mode == 2 ? 1 : 0;
  }
  ctx->settings->sbas_test_flag = s.test_mode_off == 0 ? 1 : 0;
  if (s.sbas_prn == 0 || (s.sbas_prn >= 120 && s.sbas_prn <= 138)) ctx->settings->sbas_prn = s.sbas_prn;
}

void Host_Apply_Fix_Params(const uint8_t*, uint16_t) {}

void Host_Get_Fix_View(HostFixView* view) {
  std::memset(view, 0, sizeof *view);
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr) return;
  const RxTime* rx = ctx->rx_time;
  view->utc_offset = 18;
  if (rx != nullptr && rx->valid) {
    view->time_valid = true;
    view->week = rx->week;
    view->tow = rx->tow;
  }
  view->dgps_mode = static_cast<uint8_t>(ctx->settings->dgps_mode);
  view->pdop = view->hdop = view->vdop = 99.99f;
}
