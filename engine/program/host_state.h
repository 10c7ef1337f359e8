// Process-wide state of the engine program: stop flags, thread handles, ports, the
// message count and the binding of the applications' port driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "ce/types.h"
#include "engine/store/host_info.h"
#include "engine/link_host/host_services_ce.h"
#include "engine/program/engine_message.h"
#include "engine/program/epoch_lag.h"
#include "engine/program/host_sentence_sets.h"
#include "engine/config/kor_config.h"
#include "engine/store/orb_thread.h"

// Entries of the port driver, bound by name.
using ComInitFn = ce::DWORD (*)(ce::DWORD);
using ComDeinitFn = ce::BOOL (*)(ce::DWORD);
using ComOpenFn = ce::DWORD (*)(ce::DWORD, ce::DWORD, ce::DWORD);
using ComCloseFn = ce::BOOL (*)(ce::DWORD);
using ComReadFn = ce::DWORD (*)(ce::DWORD, ce::LPVOID, ce::DWORD);
using ComWriteFn = ce::DWORD (*)(ce::DWORD, ce::LPCVOID, ce::DWORD);

struct HostBinding {
  ce::HMODULE module;
  ComInitFn com_init;
  ComDeinitFn com_deinit;
  ComOpenFn com_open;
  ComCloseFn com_close;
  ComReadFn com_read;
  ComWriteFn com_write;
  ce::HANDLE device;  // from the device activation
};

// Event record handed to the host callback with kind 5.
struct HostEvent {
  uint16_t code;
  uint16_t aiding_id;
  uint8_t result;
};

using HostCallback = int (*)(int kind);

// The settings record as the engine thread last published it, for the command thread.
struct HostSettingsCopy {
  std::mutex mu;
  bool valid = false;       // guarded by mu
  HostSettings settings{};  // guarded by mu
};

// Re-initialisations in a row whose boot fails before the link watch stops saying each one: it
// goes on trying at the silence's pace (a try of a silent baseband takes about 3 s of link
// checks), for as long as the baseband stays silent, so that one that answers again is booted
// within seconds and fixes within a minute of its line's return.
inline constexpr uint32_t kReinitRounds = 4;

// The engine thread's start (the first initialisation and boot), as the main thread waits for it.
inline constexpr uint32_t kEngineStarting = 0;
inline constexpr uint32_t kEngineStartDone = 1;
inline constexpr uint32_t kEngineStartFailed = 2;

// Messages posted to the engine thread and not yet taken by it. A process ended from outside
// (device restart, power off) never runs its engine loop to the end: its state frees them.
struct PostedMessages {
  std::mutex mu;
  std::unordered_set<EngineMessage*> waiting;
  PostedMessages() = default;
  PostedMessages(const PostedMessages&) = delete;
  PostedMessages& operator=(const PostedMessages&) = delete;
  ~PostedMessages() {
    for (EngineMessage* m : waiting) Host_Free_Message(m);
  }
};

struct HostState {
  // Stop flags, polled by the threads: 0 run, 1 stop.
  std::atomic<uint32_t> stop_reader{0};
  std::atomic<uint32_t> stop_command{0};
  std::atomic<uint32_t> quit_request{0};
  std::atomic<uint32_t> stop_orb{0};

  ce::HANDLE reader_thread = nullptr;
  ce::HANDLE engine_thread = nullptr;
  ce::HANDLE command_thread = nullptr;
  ce::HANDLE orb_thread = nullptr;
  std::atomic<ce::DWORD> engine_thread_id{0};

  HostServices services;            // baseband port and the named mutex slots
  std::atomic<ce::DWORD> vport{0};  // engine-side handle of the port driver, 0 none

  std::atomic<uint32_t> clock_set_request{0};
  std::atomic<uint32_t> message_count{0};  // changed under "NVQ_MUTEX_MSG_CNT"
  PostedMessages posted;

  KorConfig config{};
  HostBinding binding{};

  HostCallback callback = nullptr;
  uint8_t epoch_output = 0;
  uint8_t step_request = 0;
  HostEvent event{};
  uint32_t datum_noted = 0;     // output datum last checked for a known shift (engine thread)
  uint8_t first_init = 1;       // one-shot of InitEngine
  KorConfig engine_config{};    // the engine's own copy (start position in radians)
  uint32_t kept_time_tick = 0;  // last receiver time stored in the non-volatile image
  int kept_time_class = 0;
  EpochLag epoch_lag{};      // how late the epochs reach the engine thread
  OrbThreadArgs orb_args{};  // handed to the extension thread
  // Link watch: tick of the last completed baseband frame, and a hot restart under way.
  std::atomic<uint32_t> last_frame_tick{0};
  // Link watch: the tick at which the last initialisation booted or took up the baseband, and the
  // epochs taken since: a baseband that sends frames but never starts its epochs (its start
  // command lost on the line) is sent its start again, then restarted as a silent one is.
  std::atomic<uint32_t> started_tick{0};
  std::atomic<uint32_t> epochs_since_start{0};
  // Link watch (main thread): the start it last had sent again (its started_tick) and when.
  uint32_t start_again_of = 0;
  uint32_t start_again_tick = 0;
  // Receiver time for the extension thread, set by the engine thread after each epoch:
  // bit 63 valid, bits 32-47 the full GPS week, bits 0-31 whole seconds of week.
  std::atomic<uint64_t> receiver_time{0};
  std::atomic<uint32_t> reinit_pending{0};
  // The pending restart is the link watch's: a processor that still runs is taken up again as
  // it is. Frames counted as they come, and their count at the last such take-up: a processor
  // taken up that sent nothing since is reset and booted at the next restart.
  std::atomic<uint32_t> link_recovery{0};
  std::atomic<uint32_t> frame_count{0};
  uint32_t frames_at_take_up = 0;
  uint8_t taken_up = 0;
  std::atomic<uint32_t> initialising{0};      // InitEngine (with its baseband boot) is running
  std::atomic<uint32_t> engine_started{0};    // kEngineStarting, kEngineStartDone or kEngineStartFailed
  ce::HANDLE engine_started_event = nullptr;  // set by the engine thread when its start is over
  std::atomic<uint32_t> failed_rounds{0};     // re-initialisations in a row that did not boot
  // Bytes came on the line at the processor's running speed since the last boot failed: a
  // processor that kept running talks again (its silence has ended), and the link watch takes
  // it up now instead of after its silence's wait.
  std::atomic<uint32_t> heard_after_failure{0};
  // "Status" value of a failure that ends the engine for good (2), else 0.
  std::atomic<uint32_t> failed{0};
  HostSettingsCopy settings_copy;
  // SVs whose taking of a predicted ephemeris has been noted in the debug output (engine thread).
  uint32_t predicted_noted = 0;
  HostSetClock set_clock;
};

// The engine program's state (one per guest process).
HostState* Host_State();
