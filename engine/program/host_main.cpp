#include "engine/program/host_main.h"

#include <cstring>
#include <numbers>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/serial.h"
#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_constants.h"
#include "engine/base/engine_state.h"
#include "engine/program/host_commands.h"
#include "engine/program/host_epoch.h"
#include "engine/program/host_fix_view.h"
#include "engine/program/host_init.h"
#include "engine/program/host_stage_entries.h"
#include "engine/program/host_messages.h"
#include "engine/program/host_state.h"
#include "engine/base/engine_context.h"
#include "engine/store/orb_exchange.h"
#include "engine/store/orb_thread.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geoid.h"

namespace {

constexpr ce::DWORD kStopWaitMs = 2048;
// The main thread's pace: it writes the port's sets of intervals without an epoch (also while
// the engine thread starts the engine) and watches the link.
constexpr ce::DWORD kMainPaceMs = 500;

void SetPriority(int priority) { ce::CeSetThreadPriority(ce::GetCurrentThread(), priority); }

void SetAllStopFlags(HostState* h) {
  h->stop_reader.store(1);
  h->stop_command.store(1);
  h->quit_request.store(1);
  h->stop_orb.store(1);
}

ce::HANDLE StartThread(ce::LPTHREAD_START_ROUTINE body, ce::DWORD* id) {
  ce::DWORD tid = 0;
  ce::HANDLE t = ce::CreateThread(nullptr, 0, body, nullptr, 0, &tid);
  if (id != nullptr) *id = tid;
  return t;
}

void StopThread(ce::HANDLE* thread) {
  if (*thread == nullptr) return;
  ce::WaitForSingleObject(*thread, kStopWaitMs);
  ce::CloseHandle(*thread);
  *thread = nullptr;
}

// A read returns as soon as a byte has arrived, or after `ms` without one (the line fell quiet).
void SetReadWait(ce::HANDLE port, uint32_t ms) {
  ce::COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = ce::MAXDWORD;
  t.ReadTotalTimeoutMultiplier = ce::MAXDWORD;
  t.ReadTotalTimeoutConstant = ms;
  ce::SetCommTimeouts(port, &t);
}

// Opens the baseband port and sets its line: 38400 8N1, binary, RTS on, no flow control.
bool OpenDspPort(HostState* h) {
  const char16_t* name = h->config.host.dsp_port_name;
  ce::HANDLE port =
      ce::CreateFile(name, ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (port == ce::INVALID_HANDLE_VALUE) return false;
  ce::DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!ce::GetCommState(port, &dcb)) {
    ce::CloseHandle(port);
    return false;
  }
  dcb.BaudRate = 38400;
  dcb.ByteSize = 8;
  dcb.Parity = ce::NOPARITY;
  dcb.StopBits = ce::ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = ce::DTR_CONTROL_DISABLE;
  dcb.fRtsControl = ce::RTS_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fAbortOnError = 0;
  if (!ce::SetCommState(port, &dcb)) {
    ce::CloseHandle(port);
    return false;
  }
  ce::SetupComm(port, 3072, 1536);
  // A read returns as soon as a byte has arrived, or after a read's wait without one, so that the
  // reader sees its stop flag.
  SetReadWait(port, kDspReadWaitMs);
  h->services.dsp_port = port;
  return true;
}

bool WriteRegDword(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD value) {
  ce::HKEY key = nullptr;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(root, path, 0, nullptr, 0, 0, nullptr, &key, &disposition) != ce::ERROR_SUCCESS) return false;
  const bool ok = ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value),
                                    sizeof value) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(key);
  return ok;
}

}  // namespace

void Host_Set_Status(uint32_t value) { WriteRegDword(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", value); }

void Host_Set_Gps_Version(const char16_t* text) {
  ce::HKEY key = nullptr;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return;
  }
  const size_t chars = std::char_traits<char16_t>::length(text);
  ce::RegSetValueEx(key, u"GpsVersion", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(text),
                    static_cast<ce::DWORD>((chars + 1) * 2));
  ce::RegCloseKey(key);
}

bool Host_Get_Module_Dir(char* buffer, size_t size) {
  char16_t path[260];
  const ce::DWORD n = ce::GetModuleFileName(nullptr, path, 260);
  if (n == 0 || n >= 260 || size == 0) return false;
  size_t cut = 0;
  for (size_t i = 0; i < n; ++i) {
    if (path[i] == u'\\') cut = i + 1;
  }
  if (cut + 1 > size) return false;
  for (size_t i = 0; i < cut; ++i) buffer[i] = path[i] < 0x80 ? static_cast<char>(path[i]) : '?';
  buffer[cut] = '\0';
  return true;
}

ce::DWORD DspReaderThread(ce::LPVOID) {
  HostState* h = Host_State();
  SetPriority(h->config.host.thread_dsp_priority);
  if (h->services.dsp_port == ce::INVALID_HANDLE_VALUE) return static_cast<ce::DWORD>(-1);
  DspLink* link = Dsp_Get_Link();
  uint8_t buffer[256];
  uint32_t read_wait = kDspReadWaitMs;
  while (h->stop_reader.load() == 0) {
    // While the processor boots, every step waits on an answer due within milliseconds: one that
    // lost a byte on the line is completed and mended after a short quiet, not a read's wait.
    const uint32_t want = Dsp_Reader_Wait_Ms(link);
    if (want != read_wait) {
      read_wait = want;
      SetReadWait(h->services.dsp_port, read_wait);
    }
    ce::DWORD got = 0;
    if (!ce::ReadFile(h->services.dsp_port, buffer, sizeof buffer, &got, nullptr)) {
      h->stop_reader.store(1);
      h->failed.store(1);
      return static_cast<ce::DWORD>(-1);
    }
    if (got == 0) {
      // A read that waited in vain: the line is quiet, a burst has ended.
      Host_Lock_Mutex(&h->services, kHostMutexBinQ);
      Dsp_Line_Quiet(link);
      Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
      continue;
    }
    uint32_t offset = 0;
    while (offset < got && h->stop_reader.load() == 0) {
      uint32_t taken = 0;
      // Under the packet-queue mutex: a restart on the engine thread rebuilds the port and queue.
      Host_Lock_Mutex(&h->services, kHostMutexBinQ);
      const bool failed_boot = Dsp_Get_Link_State(link) == kDspLinkBootFailed;
      const int r = Dsp_Rx_Bytes(link, buffer + offset, got - offset, &taken);
      Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
      if (failed_boot && taken != 0) h->heard_after_failure.store(1);
      if (r != 0) {
        h->stop_reader.store(1);
        h->failed.store(1);
        return static_cast<ce::DWORD>(-1);
      }
      offset += taken;
      if (taken == 0) ce::Sleep(1);  // nothing taken: let the engine drain what it holds
    }
  }
  return 0;
}

namespace {

// The engine thread's start: the engine's initialisation with its baseband boot, then its
// message loop. The boot may take minutes (a baseband that does not answer, a lossy line): it
// runs here, as a re-initialisation does, while the main thread keeps the port's sets coming.
ce::DWORD EngineStartThread(ce::LPVOID) {
  HostState* h = Host_State();
  SetPriority(h->config.host.thread_boot_priority);
  bool ok = InitEngine(0, &h->config.engine) == 0;
  if (!ok && Dsp_Get_Link_State(Dsp_Get_Link()) == kDspLinkBootFailed) {
    // The baseband did not come up (silent, or its line too poor for now): the engine starts
    // all the same, and the link watch boots the baseband again as it does after a silence,
    // for as long as the engine runs.
    RETAILMSG(1, (u"Positor: baseband not booted, trying again\r\n"));
    Host_Listen_After_Failed_Boot();
    h->last_frame_tick.store(ce::GetTickCount() | 1u);
    ok = true;
  }
  if (!ok) {
    RETAILMSG(1, (u"Positor: engine initialisation failed\r\n"));
    h->engine_started.store(kEngineStartFailed);
    ce::SetEvent(h->engine_started_event);
    return static_cast<ce::DWORD>(-1);
  }
  // Messages are taken from here on: the frames of the first epochs follow the boot at once.
  h->engine_thread_id.store(ce::GetCurrentThreadId());
  h->engine_started.store(kEngineStartDone);
  ce::SetEvent(h->engine_started_event);
  return EngineThread(nullptr);
}

// The sets written until the engine's first epoch: no fix, no time, the start position.
HostFixView StartView(const HostState* h) {
  HostFixView v;
  Host_Get_Fix_View(&v);
  v.fix_interval_ms = h->config.engine.fix_interval_ms;
  v.lat = h->config.engine.start_lat * (std::numbers::pi / 180.0);
  v.lon = h->config.engine.start_lon * (std::numbers::pi / 180.0);
  // The height the engine's own no-fix sets give, with its geoid: a set written before the
  // engine's first epoch reads as the ones after it.
  v.height = kStartHeightM;
  const GeoLLH llh{v.lat, v.lon, v.height};
  v.geoid_sep = Geo_Get_Geoid_Sep(&llh);
  return v;
}

}  // namespace

int StartHost() {
  HostState* h = Host_State();
  // Configuration beside the program; a missing file keeps the defaults.
  Cfg_Set_Defaults(&h->config);
  char dir[261];
  if (Host_Get_Module_Dir(dir, sizeof dir)) Cfg_Read_File(&h->config, dir);
  // The baseband knows only the speeds of its baud-code table: another would leave it at one
  // speed and its port at another.
  if (!Dsp_Baud_Known(h->config.engine.link_bit_rate)) {
    RETAILMSG(
        1, (u"Positor: kor.cfg baudrate %u is not a baseband speed, 115200 kept\r\n", h->config.engine.link_bit_rate));
    h->config.engine.link_bit_rate = 115200;
  }
  // Priority, mutex slots and the message-count mutex.
  SetPriority(h->config.host.thread_boot_priority);
  for (ce::HANDLE& m : h->services.mutex) m = nullptr;
  Host_Create_Mutex(&h->services, kHostMutexMsgCnt);
  // The packet-queue mutex guards the baseband port that the reader feeds from its start on.
  Host_Create_Mutex(&h->services, kHostMutexBinQ);
  // The baseband runs at 38400 bit/s whatever the file says.
  h->config.engine.boot_bit_rate = 38400;
  // Baseband port.
  if (!OpenDspPort(h)) {
    RETAILMSG(1, (u"Positor: baseband port %s not available\r\n", h->config.host.dsp_port_name));
    return -1;
  }
  // Reader thread; the engine thread, which initialises the engine and boots the baseband; the
  // applications' port, open while the boot runs; then the command and extension threads.
  const HostFixView start_view = StartView(h);
  const ce::HANDLE started = ce::CreateEvent(nullptr, 1, 0, nullptr);
  h->engine_started_event = started;
  bool ok = started != nullptr;
  if (ok) {
    h->reader_thread = StartThread(DspReaderThread, nullptr);
    ok = h->reader_thread != nullptr;
  }
  if (ok) {
    h->engine_thread = StartThread(EngineStartThread, nullptr);
    ok = h->engine_thread != nullptr;
  }
  if (ok) {
    ok = BindVirtualPort(h->config.host.nmea_com) == 0;
    if (!ok) RETAILMSG(1, (u"Positor: applications' port COM%d not bound\r\n", h->config.host.nmea_com));
  }
  if (ok) {
    const ce::DWORD handle = h->binding.com_open != nullptr ? h->binding.com_open(1, 0, 0) : 0;
    h->vport.store(handle);
    ok = handle != 0;
  }
  if (ok) {
    h->binding.com_close(2);
    // From the port's opening on, every fix interval gets a set, the baseband booted or not.
    Host_Open_Sets(start_view);
    while (ce::WaitForSingleObject(started, kMainPaceMs) == ce::WAIT_TIMEOUT) Host_Write_Quiet_Sets();
    ok = h->engine_started.load() == kEngineStartDone;
  }
  if (ok) {
    char16_t wide[64] = {};
    const std::string version = Host_Version_Sentence();
    for (size_t i = 0; i < version.size() && i < 63; ++i) wide[i] = static_cast<unsigned char>(version[i]);
    Host_Set_Gps_Version(wide);
    h->clock_set_request.store(1);
    h->command_thread = StartThread(CommandThread, nullptr);
    ok = h->command_thread != nullptr;
  }
  if (ok) {
    h->orb_args = OrbThreadArgs{Core_Get_Context()->orb_module,
                                h->config.host.orb_path,
                                h->config.host.thread_orb_priority,
                                &h->stop_orb,
                                Host_Read_Receiver_Time,
                                nullptr};
    ce::DWORD id = 0;
    h->orb_thread = ce::CreateThread(nullptr, 0, OrbThread, &h->orb_args, 0, &id);
    ok = h->orb_thread != nullptr;
  }
  if (!ok) {
    SetAllStopFlags(h);
    // The engine thread ends with the others once its start is over (its boot, the reader
    // stopped, soon gives up).
    if (h->engine_thread != nullptr) ce::WaitForSingleObject(started, ce::INFINITE);
  }
  if (started != nullptr) ce::CloseHandle(started);
  h->engine_started_event = nullptr;
  return ok ? 0 : -1;
}

namespace {

// A running baseband that has sent no frame for this long is re-booted (hot restart).
constexpr uint32_t kLinkSilenceMs = 5000;
// A start that brought no epoch for this long (the first comes a second after it) is sent again,
// as often, before the silence's restart: a start lost on the line costs a second or two, not a
// restart (and, for a processor taken up that sent nothing since, a reset and a new download).
constexpr uint32_t kStartAgainMs = 1500;

// Posts the start again when the last one has brought no epoch for kStartAgainMs.
void StartAgainIfUnanswered(HostState* h, uint32_t now) {
  const uint32_t started = h->started_tick.load();
  if (started == 0 || h->epochs_since_start.load() != 0 || now - started < kStartAgainMs) return;
  if (h->start_again_of == started && now - h->start_again_tick < kStartAgainMs) return;
  h->start_again_of = started;
  h->start_again_tick = now;
  Host_Post_Message(PostKind::kDspStart, nullptr);
}

void WatchLink(HostState* h) {
  const uint32_t last = h->last_frame_tick.load();
  if (last == 0 || h->reinit_pending.load() != 0 || h->initialising.load() != 0) return;
  const uint16_t state = Dsp_Get_Link_State(Dsp_Get_Link());
  if (state != kDspLinkRunning && state != kDspLinkBootFailed) return;
  const uint32_t now = ce::GetTickCount();
  // Frames but no epoch since the baseband was started: its start never took.
  const uint32_t started = h->started_tick.load();
  const bool unstarted =
      state == kDspLinkRunning && started != 0 && h->epochs_since_start.load() == 0 && now - started >= kLinkSilenceMs;
  // A processor whose boot failed in its silence and that talks again is taken up at once.
  const bool heard = state == kDspLinkBootFailed && h->heard_after_failure.load() != 0;
  if (now - last < kLinkSilenceMs && !unstarted && !heard) {
    if (state == kDspLinkRunning) StartAgainIfUnanswered(h, now);
    return;
  }
  if (h->failed_rounds.load() < kReinitRounds)
    RETAILMSG(1,
              (u"Positor: no baseband %s for %u ms, restarting\r\n", unstarted ? u"epoch" : u"frame", kLinkSilenceMs));
  h->reinit_pending.store(1);
  h->link_recovery.store(1);
  h->last_frame_tick.store(ce::GetTickCount());
  const uint8_t type[4] = {1, 0, 0, 0};
  if (Host_Post_Message(PostKind::kReinit, type) != 0) {
    h->reinit_pending.store(0);
    h->link_recovery.store(0);
  }
}

}  // namespace

int WaitForQuit() {
  HostState* h = Host_State();
  while (h->quit_request.load() == 0) {
    ce::Sleep(kMainPaceMs);
    // A link that ended for good (reader failure, boot given up) stops the engine.
    if (h->failed.load() != 0) break;
    WatchLink(h);
    Host_Write_Quiet_Sets();
  }
  SetAllStopFlags(h);
  return 0;
}

int StopHost() {
  HostState* h = Host_State();
  if (h->reader_thread != nullptr) {
    h->stop_reader.store(1);
    StopThread(&h->reader_thread);
  }
  if (h->command_thread != nullptr) {
    h->stop_command.store(1);
    StopThread(&h->command_thread);
  }
  if (h->orb_thread != nullptr) {
    h->stop_orb.store(1);
    Orb_Signal_Event();
    StopThread(&h->orb_thread);
  }
  if (h->engine_thread != nullptr) {
    Host_Post_Message(PostKind::kStop, nullptr);
    StopThread(&h->engine_thread);
  }
  h->engine_thread_id.store(0);
  Host_Final_Save();
  Host_Close_Mutex(&h->services, kHostMutexBinQ);
  UnbindVirtualPort();
  h->vport.store(0);
  if (h->services.dsp_port != ce::INVALID_HANDLE_VALUE) {
    ce::CloseHandle(h->services.dsp_port);
    h->services.dsp_port = ce::INVALID_HANDLE_VALUE;
  }
  return Host_Close_Mutex(&h->services, kHostMutexMsgCnt);
}

int HostMain() {
  // A new engine starts from nothing but its store and its configuration.
  Engine_Start_Records();
  HostState* h = Host_State();
  Host_Set_Status(kStatusStarting);
  const int r = StartHost();
  int result = r;
  if (r == 0) {
    Host_Set_Status(kStatusRunning);
    WaitForQuit();
    result = 0;
  } else {
    Host_Set_Status(kStatusFailed);
  }
  const int stop = StopHost();
  (void)stop;
  // An engine whose link ended for good (its port failed) reports 2.
  Host_Set_Status(r == 0 && h->failed.load() == 0 ? kStatusStopped : kStatusFailed);
  return result == 0 && h->failed.load() == 0 ? 0 : -1;
}

int PositorMain(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return HostMain(); }
