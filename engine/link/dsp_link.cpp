/*
 * Brings a link record to its starting state, drops the timing references tied to one run of the
 * processor's program, and posts restart requests through the host's message hook.
 */
#include "engine/link/dsp_link.h"

#include <cstring>

#include "engine/base/le_bytes.h"

void Dsp_Link_Init(DspLink* link, const DspHostIo& io) {
  link->io = io;
  Dsp_Set_Link_State(link, kDspLinkRunning);
  std::memset(&link->raw, 0, sizeof link->raw);
  std::memset(&link->sub, 0, sizeof link->sub);
  link->wait_bits = 0;
  link->event_bits = 0;
  link->room_notice = 1;
  link->room_threshold = 0xFFFF;
  link->epoch_ready = 0;
  link->run_restart_req = 0;
  Dsp_Forget_Tick(link);
  link->line_busy = 0;
  link->line_quiet = 0;
  std::memset(link->chan_tracks, 0, sizeof link->chan_tracks);
  link->short_chan_count = 0;
  link->burst_count_known = 0;
  link->burst_count_channels = 0;
  link->short_nav_count = 0;
  Dsp_Init_Frame_Queue(link);
  Dsp_Init_Ports(link);
}

void Dsp_Forget_Tick(DspLink* link) {
  // Clears just the flags: the ticks and host times beside them keep their old values, so those
  // count only while their flag is set.
  link->timing_ref_seen = 0;
  link->timing_doubt_seen = 0;
  link->next_tick_asked = 0;
  link->quiet_closed_seen = 0;
  std::memset(link->chan_tracks, 0, sizeof link->chan_tracks);
}

int Dsp_Post_Restart(DspLink* link, uint32_t kind) {
  if (link->io.post_message == nullptr) return -1;
  uint8_t payload[4];
  Le_Put_U32(payload, kind);
  // Takes io.engine, not io.user, as its first argument; the hook's result goes back unchanged.
  return link->io.post_message(link->io.engine, Msg_Code(EngineMsgId::kReinit), payload, sizeof payload);
}
