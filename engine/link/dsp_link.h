// The baseband link record: ports, rings, frame queue, receive buffers, request and event
// bits, link state and the host operations the link calls.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/base/engine_msg_id.h"

#include "engine/link/dsp_chan_mend.h"
#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_nav_doubt.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_port.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/text_ring.h"

// DspLinkState values.
enum : uint16_t {
  kDspLinkRunning = 0,
  kDspLinkBooting = 1,
  kDspLinkBootFailed = 3,
  kDspLinkAsleep = 4,
  kDspLinkWaking = 5,
};

// Restart kinds.
constexpr uint8_t kRestartHot = 1, kRestartWarm = 2, kRestartCold = 3, kRestartFull = 4;
// Host callback kind for the input room notice.
constexpr int kHostCbInputRoom = 4;

// A port write that takes nothing this many times in a row counts as failed.
constexpr uint32_t kDspWriteMaxIdle = 1000;
// A failed write is retried this many times before the pump gives up.
constexpr uint32_t kDspWriteMaxRetries = 8;
// How far a timing report's tick may step from the host's clock since the last one taken (ms):
// the baseband's millisecond counter runs with it, but a report read late after a host stall
// (or the one read on time after it) moves the host's span by the stall.
constexpr int32_t kDspTickStepLimitMs = 10000;

// Platform operations the link uses (filled by the host services, or by a test).
struct DspHostIo {
  void* user = nullptr;    // for the platform operations (port, sleep, queue lock, tick)
  void* engine = nullptr;  // for the engine hooks (messages, host callback, trace sink)
  // One port write: *written gets the bytes taken; 0 ok, -1 failure or port not open.
  int (*write_port)(void* user, const uint8_t* bytes, uint32_t n, uint32_t* written) = nullptr;
  // Line settings: bit rate and CTS flow control; 0 or -1.
  int (*set_line)(void* user, uint32_t baud, int flow) = nullptr;
  void (*sleep_ms)(void* user, uint32_t ms) = nullptr;
  // "NVQ_MUTEX_BIN_Q".
  void (*lock_queue)(void* user) = nullptr;
  void (*unlock_queue)(void* user) = nullptr;
  // Posts an engine message; 0 or -1.
  int (*post_message)(void* user, uint16_t id, const uint8_t* payload, uint16_t len) = nullptr;
  // Count of engine messages waiting.
  uint32_t (*message_count)(void* user) = nullptr;
  // The engine's host callback (input room notice).
  void (*host_callback)(void* user, int kind) = nullptr;
  // Trace sink; 0.
  int (*write_trace)(void* user, const char* text, uint32_t len) = nullptr;
  // Millisecond tick (seeds the test results' generator).
  uint32_t (*tick_ms)(void* user) = nullptr;
};

struct DspLink;
// Posts message 1007 with its 32-bit restart kind; 0 or -1 (also when nothing can post).
int Dsp_Post_Restart(DspLink* link, uint32_t kind);

struct DspLink {
  DspHostIo io;

  // Link state: read by the reader thread, written by the engine thread.
  std::atomic<uint16_t> state{kDspLinkRunning};
  // The line's speed as last set (0: not yet): the reader's wait while the processor boots.
  std::atomic<uint32_t> line_baud{0};

  // Ports and their fixed buffers.
  DspPort ports[2];
  DspPort* port_table[2] = {nullptr, nullptr};
  TextRing rings[4];  // port 0 in, port 0 out, port 1 in, port 1 out
  uint8_t port0_in[kDspPort0InSize];
  uint8_t port0_out[kDspPort0OutSize];
  uint8_t port1_in[kDspPort1InSize];
  uint8_t port1_out[kDspPort1OutSize];

  // Received-frame queue.
  PqControl pq_record;
  PqControl* pq_free = nullptr;
  PqControl* frame_queue = nullptr;
  uint8_t* frame_slots[kDspFrameQueueLen];
  // Frames in the queue that lost a head byte on the line (under the queue's lock).
  DspShortHead short_heads[kDspShortHeads] = {};

  // Receive buffers and bit words (engine thread).
  DspRawReports raw;
  DspSubKindBuffers sub;
  uint16_t wait_bits = 0;   // DspWaitBits
  uint16_t event_bits = 0;  // DspEventBits
  uint8_t link_stage = 0;   // boot stage from the last link-check reply
  // The image body bytes the processor holds, when the last link-check reply told (while loading).
  uint8_t link_held_known = 0;
  uint32_t link_held_bytes = 0;
  uint32_t answers_read = 0;  // answers (channel 29) read since the link was set up

  // Input room notice.
  uint8_t room_notice = 1;
  uint16_t room_threshold = 0xFFFF;

  // Report intake.
  DspReportBlock* reports = nullptr;
  uint16_t chan_screen_words[16] = {};
  uint8_t epoch_ready = 0;      // the message 101 handler steps the run state when set
  uint8_t run_restart_req = 0;  // a report time stepped back
  uint16_t burst_channels = 0;  // channels whose report the open burst holds (bit n: channel n)
  // The tick the engine's last "NEXT" command asked for, while no timing report came since: the
  // burst that a timing report of that tick closes is the first after the last one taken.
  uint8_t next_tick_asked = 0;
  uint32_t next_tick = 0;
  // The last timing report taken and the last one refused: their ticks and the host's tick when
  // they came.
  uint8_t timing_ref_seen = 0;
  uint8_t timing_doubt_seen = 0;
  uint32_t timing_ref_tick = 0;
  uint32_t timing_ref_host_ms = 0;
  uint32_t timing_doubt_tick = 0;
  uint32_t timing_doubt_host_ms = 0;
  // Each channel's last report of a timed burst, and the burst's channel measurement frames that
  // arrived one byte short, mended or dropped when its timing report comes.
  DspChanTrack chan_tracks[kDspChannels] = {};
  DspShortChanFrame short_chan[kDspShortChanFrames] = {};
  uint8_t short_chan_count = 0;
  // Subframes that came for a channel whose last subframe still waits for its hand-over (the
  // timing reports between were lost): handed over at the hand-over after.
  DspSubframe later_subframes[kDspChannels] = {};
  // Words of each SV's subframes 1-3 that lost bytes left in doubt, for its next reception.
  DspNavDoubts nav_doubts = {};
  // The TOW count of the open burst's navigation-word reports, from one whose HOW came certain
  // (every SV's report of a burst is of the same subframe): it tells apart the readings of a
  // report of the burst that lost bytes. Forgotten at each status and timing report, and when a
  // channel that reported since it was learnt reports again (a burst after, its status and timing
  // reports lost). burst_count_channels: the channels that reported since (bit n: channel n).
  uint8_t burst_count_known = 0;
  uint32_t burst_count = 0;
  uint16_t burst_count_channels = 0;
  // The open burst's navigation-word reports that lost bytes while its TOW count was not known
  // yet, read again with it before it is forgotten.
  DspShortNavFrame short_nav[kDspShortNavFrames] = {};
  uint8_t short_nav_count = 0;
  // The line falling quiet: the reader sets line_busy when bytes come and, when a read then waits
  // in vain, line_quiet (under the packet-queue mutex; bytes clear it again). The report intake
  // then closes a burst that lost its timing report; a late timing report of that burst (its tick
  // in quiet_closed_tick) is dropped with what came with it.
  uint8_t line_busy = 0;
  uint8_t line_quiet = 0;
  uint8_t quiet_closed_seen = 0;
  uint32_t quiet_closed_tick = 0;

  // Statistics for diagnostics and tests.
  uint32_t frames_dropped = 0;                 // engine thread: bad frames
  uint32_t frames_mended = 0;                  // engine thread: navigation-word reports short, mended whole
  uint32_t frames_read_in_part = 0;            // engine thread: navigation-word reports short, some words kept
  uint32_t chan_frames_mended = 0;             // engine thread: channel measurement reports one byte short, mended
  uint32_t answers_mended = 0;                 // engine thread: answers of the booting processor one byte short, mended
  uint32_t frames_heads_mended = 0;            // engine thread: reports that lost a mark or a length byte, taken
  uint32_t frames_ends_mended = 0;             // engine thread: reports whole but for a lost CR, LF or id byte, taken
  std::atomic<uint32_t> frames_rx_dropped{0};  // reader thread: queue full
  uint32_t write_failures = 0;
  uint32_t timings_refused = 0;      // timing reports whose tick stepped away from the host's clock
  uint32_t bursts_closed_quiet = 0;  // bursts closed by the quiet line after their lost timing report
};

// Initialises a link record (ports, rings, queue, buffers) with the given host operations.
void Dsp_Link_Init(DspLink* link, const DspHostIo& io);
// Forgets the processor's tick that the reports were timed by: a processor that starts its
// program counts its tick from there, and its first timing report is taken as it comes. The
// channels' histories, timed by that tick and of the program's run before, go with it.
void Dsp_Forget_Tick(DspLink* link);
inline uint16_t Dsp_Get_Link_State(const DspLink* link) { return link->state.load(std::memory_order_acquire); }
inline void Dsp_Set_Link_State(DspLink* link, uint16_t s) { link->state.store(s, std::memory_order_release); }
