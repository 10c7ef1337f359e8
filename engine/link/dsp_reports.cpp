#include "engine/link/dsp_reports.h"

#include <cstring>

#include "engine/base/code_timing.h"
#include "engine/link/dsp_link.h"

namespace {
int16_t GetS16(const uint8_t* b) { return static_cast<int16_t>(Dsp_Get_U16(b)); }

// Chips from the start of the week's periods to a report's code count.
int64_t WeekChips(const DspChanMeas& m) {
  return static_cast<int64_t>(m.period_count) * kCodeChipsPerPeriod + m.chip_count;
}

// Whether two code counts lie within the burst's spread, across the week's turn too.
bool CountsAgree(int64_t a, int64_t b) {
  constexpr int64_t kWeekChips = static_cast<int64_t>(kCodePeriodsPerWeek) * kCodeChipsPerPeriod;
  int64_t d = (a - b) % kWeekChips;
  if (d < 0) d += kWeekChips;
  if (d > kWeekChips / 2) d = kWeekChips - d;
  return d <= kDspEpochSpreadChips;
}
}  // namespace

int Dsp_Drop_Other_Epoch_Channels(DspChanMeas meas[kDspChannels], DspChanStatus status[kDspChannels]) {
  int64_t count[kDspChannels] = {};
  int agree[kDspChannels] = {};
  for (int n = 0; n < kDspChannels; ++n)
    if (status[n].sv != 0) count[n] = WeekChips(meas[n]);
  int best = -1;
  bool unique = false;
  for (int n = 0; n < kDspChannels; ++n) {
    if (status[n].sv == 0) continue;
    for (int k = 0; k < kDspChannels; ++k)
      if (status[k].sv != 0 && CountsAgree(count[n], count[k])) ++agree[n];
    if (best < 0 || agree[n] > agree[best]) {
      best = n;
      unique = true;
    } else if (agree[n] == agree[best] && !CountsAgree(count[n], count[best])) {
      unique = false;
    }
  }
  if (best < 0) return 0;
  int dropped = 0;
  for (int n = 0; n < kDspChannels; ++n) {
    if (status[n].sv == 0 || (unique && CountsAgree(count[n], count[best]))) continue;
    status[n] = DspChanStatus{};
    meas[n] = DspChanMeas{};
    ++dropped;
  }
  return dropped;
}

void Dsp_Chan_Entries(const uint8_t* p, DspChanMeas* ap, DspChanStatus* bp) {
  DspChanMeas& a = *ap;
  DspChanStatus& b = *bp;
  a = DspChanMeas{};
  b = DspChanStatus{};
  a.channel = p[0];
  b.sv = p[1];
  b.level = p[2];
  b.level2 = p[2];
  b.ref_level = p[3];
  b.lock = p[4];
  b.status_bits = Dsp_Get_U16(p + 5);
  b.status_bits2 = Dsp_Get_U16(p + 7);
  b.lock_a = Dsp_Get_U16(p + 11);
  b.lock_b = Dsp_Get_U16(p + 13);
  b.lock_c = Dsp_Get_U16(p + 15);
  b.state = static_cast<int16_t>(p[17]);
  a.value12 = Dsp_Get_U16(p + 18);
  a.period_count = static_cast<int32_t>(Dsp_Get_U32(p + 20));
  a.chip_count = static_cast<int32_t>(Dsp_Get_U32(p + 24));
  a.code_frac = Dsp_Get_U16(p + 28);
  a.doppler = static_cast<int32_t>(Dsp_Get_U32(p + 30));
  a.carrier_frac = Dsp_Get_U16(p + 34);
  a.lock_d = GetS16(p + 36);
  a.carrier_cycles = static_cast<int32_t>(Dsp_Get_U32(p + 38));
  int v = GetS16(p + 42);
  b.byte5 = static_cast<int8_t>(v < -128 ? -128 : (v > 127 ? 127 : v));
  a.freq2 = static_cast<int32_t>(static_cast<uint32_t>(Dsp_Get_U16(p + 44)) << 16);
  b.byte10 = p[46];
}

namespace {

void TakeChannel(DspLink* link, DspReportBlock* blk, int n, const uint8_t* p) {
  Dsp_Chan_Entries(p, &blk->meas[n], &blk->status[n]);
  link->chan_screen_words[n] = blk->status[n].lock_c;
}

// Drops the measurements of the open burst: none of its channels is measured this epoch.
void DropBurstChannels(DspLink* link, DspReportBlock* blk) {
  blk->status_flag = 0;
  blk->chan_count = 0;
  std::memset(blk->meas, 0, sizeof blk->meas);
  std::memset(blk->status, 0, sizeof blk->status);
  link->burst_channels = 0;
}

// A burst whose status report was lost: its channel reports are timed by its tick (the status
// time stands for the same moment), and the channels it did not report are idle.
void TimeBurstByTick(DspLink* link, DspReportBlock* blk) {
  for (int n = 0; n < kDspChannels; ++n) {
    if ((link->burst_channels & (1u << n)) != 0) continue;
    blk->status[n].sv = 0;
    blk->meas[n] = DspChanMeas{};
  }
  blk->status_time = blk->tick;
  blk->status5 = 0;
  blk->status6 = 0;
  blk->status_byte = 0;
  blk->status_flag = 1;
}

// A timing report of the tick the engine asked for with its last "NEXT" closes the first burst
// after the last one taken, so every report since is this burst's: a lost status report is stood
// in for by the tick. Under any other tick channels without a status report stay unmeasured, as
// they always were: a burst before may have lost its timing report and left its reports behind.
void SettleBurst(DspLink* link, DspReportBlock* blk) {
  const bool asked = link->next_tick_asked != 0 && link->next_tick == blk->tick;
  link->next_tick_asked = 0;
  if (asked && blk->status_flag == 0) TimeBurstByTick(link, blk);
}

void TakeSubframe(DspSubframe* entries, int n, const uint8_t* p) {
  DspSubframe& e = entries[n];
  e.present = 1;
  e.byte1 = p[3];
  e.word2 = Dsp_Get_U16(p + 1);
  for (int i = 0; i < 10; ++i) e.words[i] = Dsp_Get_U32(p + 6 + 4 * i);
}

void TakeSbas(DspSbasEntry* e, const uint8_t* p) {
  *e = DspSbasEntry{};
  e->valid = 1;
  e->byte1 = p[0];
  e->error = static_cast<uint8_t>((p[5] >> 7) & 1);
  e->prn = p[6];
  e->time = Dsp_Get_U32(p + 1);
  e->type = static_cast<uint8_t>(p[5] & 0x7F);
  // 4 bits from byte 7, then 13 words of 16 bits, MSB first: 212 bits, shifted up one nibble.
  uint32_t acc = p[7] & 0x0F;
  int bits = 4;
  int out = 0;
  for (int w = 0; w < 13; ++w) {
    acc = (acc << 16) | Dsp_Get_U16(p + 9 + 2 * w);
    bits += 16;
    while (bits >= 8 && out < 27) {
      e->msg[out++] = static_cast<uint8_t>(acc >> (bits - 8));
      bits -= 8;
    }
    acc &= (1u << bits) - 1;
  }
  if (bits > 0 && out < 27) e->msg[out] = static_cast<uint8_t>(acc << (8 - bits));
}

// At the timing report of a burst whose status report gave the same time: the burst's short
// channel measurement frames are mended from the channels' history, and those that came whole
// but for their CR, LF or an id byte are taken when they follow it, or dropped; then its
// channels' reports become their history. A burst timed otherwise mends nothing and teaches
// nothing (its reports may be of two epochs).
void SettleChanReports(DspLink* link, DspReportBlock* blk, uint32_t tick) {
  const bool timed = blk->status_flag != 0 && blk->status_time == tick;
  for (uint8_t i = 0; i < link->short_chan_count; ++i) {
    const DspShortChanFrame& f = link->short_chan[i];
    uint8_t plain[kDspChanMeasPayload];
    const int taken = !timed    ? 0
                      : f.whole ? Dsp_Take_Whole_Chan_Frame(f.arrived, link->chan_tracks, tick, plain)
                                : Dsp_Mend_Chan_Frame(f.head, f.arrived, link->chan_tracks, tick, plain);
    if (taken != 0 && (link->burst_channels & (1u << plain[0])) == 0) {
      const int n = plain[0];
      link->burst_channels = static_cast<uint16_t>(link->burst_channels | (1u << n));
      TakeChannel(link, blk, n, plain);
      ++blk->chan_count;
      if (f.whole) {
        ++link->frames_ends_mended;
      } else {
        ++link->chan_frames_mended;
      }
    } else {
      ++link->frames_dropped;
    }
  }
  link->short_chan_count = 0;
  if (!timed) return;
  for (int n = 0; n < kDspChannels; ++n) {
    if ((link->burst_channels & (1u << n)) == 0) continue;
    Dsp_Chan_Track_Set(&link->chan_tracks[n], blk->meas[n], blk->status[n], tick);
  }
}

// Signed 32-bit comparison: a wrap of the tick is not a step back.
bool Earlier(uint32_t t, uint32_t ref) { return static_cast<int32_t>(t - ref) < 0; }

// Whether a tick agrees with a reference report's, the host's clock having run host_ms since.
bool TickAgrees(uint32_t tick, uint32_t host_ms, uint32_t ref_tick, uint32_t ref_host_ms) {
  const int32_t off = static_cast<int32_t>((tick - ref_tick) - (host_ms - ref_host_ms));
  return off >= -kDspTickStepLimitMs && off <= kDspTickStepLimitMs;
}

// A burst that lost its timing report: once the line has fallen quiet after it, nothing more of
// it will come, and every report since its status report is its own. It is closed by its status
// report's time, as its timing report would have closed it (that report's other fields are read
// only by the trace), when that time is the tick the engine asked for with "NEXT" or agrees with
// the host's clock as the last timing report taken did (a damaged time passes the frame's 8-bit
// check now and then; the engine may have missed epochs since its "NEXT"). A timing report of
// that tick that still comes (the burst was cut by a stall on the line) is dropped with the
// channel reports that came with it.
void CloseQuietBurst(DspLink* link, DspReportBlock* blk) {
  link->line_quiet = 0;
  if (blk->ready != 0 || blk->status_flag == 0 || Dsp_Get_Link_State(link) != kDspLinkRunning) return;
  const bool asked = link->next_tick_asked != 0 && blk->status_time == link->next_tick;
  const bool on_clock =
      link->io.tick_ms != nullptr && link->timing_ref_seen != 0 &&
      TickAgrees(blk->status_time, link->io.tick_ms(link->io.user), link->timing_ref_tick, link->timing_ref_host_ms);
  if (!asked && !on_clock) return;
  blk->tick = blk->status_time;
  blk->timing_value = 0;
  blk->timing_word = 0;
  blk->ready = 1;
  link->next_tick_asked = 0;
  SettleChanReports(link, blk, blk->tick);
  link->epoch_ready = 1;
  link->quiet_closed_seen = 1;
  link->quiet_closed_tick = blk->tick;
  ++link->bursts_closed_quiet;
}

bool LateTimingOfQuietBurst(const DspLink* link, uint32_t tick) {
  return link->quiet_closed_seen != 0 && tick == link->quiet_closed_tick;
}

// A timing report whose tick steps away from the host's clock, either way, by more than a host
// stall explains, is refused once: a damaged tick (the frame's 8-bit check passes an even number
// of inverted bytes) would step the engine's time for one epoch and back at the next, or restart
// the run on a wrong time. The next report settles it: one that agrees with the refused one shows
// a real step (a baseband that started again) and is taken.
bool TickRefused(DspLink* link, uint32_t tick) {
  if (link->io.tick_ms == nullptr) return false;
  const uint32_t host_ms = link->io.tick_ms(link->io.user);
  const bool agrees =
      link->timing_ref_seen == 0 || TickAgrees(tick, host_ms, link->timing_ref_tick, link->timing_ref_host_ms) ||
      (link->timing_doubt_seen != 0 && TickAgrees(tick, host_ms, link->timing_doubt_tick, link->timing_doubt_host_ms));
  if (agrees) {
    link->timing_ref_seen = 1;
    link->timing_ref_tick = tick;
    link->timing_ref_host_ms = host_ms;
    link->timing_doubt_seen = 0;
    return false;
  }
  link->timing_doubt_seen = 1;
  link->timing_doubt_tick = tick;
  link->timing_doubt_host_ms = host_ms;
  return true;
}

}  // namespace

void Dsp_Set_Report_Block(DspLink* link, DspReportBlock* block) { link->reports = block; }

void Dsp_Clear_Reports(DspLink* link) {
  if (link->reports != nullptr) std::memset(link->reports, 0, sizeof *link->reports);
  std::memset(link->later_subframes, 0, sizeof link->later_subframes);
}

void Dsp_Collect_Reports(DspLink* link) {
  DspReportBlock* blk = link->reports;
  if (blk == nullptr) return;
  DspRawReports& r = link->raw;
  if (r.ch40_flag != 0) {
    blk->status_time = Dsp_Get_U32(r.ch40 + 1);
    blk->status5 = r.ch40[5];
    blk->status6 = r.ch40[6];
    blk->status_byte = r.ch40[7];
    blk->status_flag = 1;
    for (auto& b : blk->status) b.sv = 0;
    link->burst_channels = 0;
    r.ch40_flag = 0;
  }
  if (r.ch41_pending != 0) {
    for (int n = 0; n < kDspChannels; ++n) {
      if ((r.ch41_pending & (1u << n)) == 0) continue;
      r.ch41_pending = static_cast<uint16_t>(r.ch41_pending & ~(1u << n));
      if (r.ch41[n][0] != n) continue;  // broken report: skipped
      if ((link->burst_channels & (1u << n)) != 0) {
        // A second report of a channel before any timing report: the burst that held the first
        // lost its timing report, and this one its status report. Its channels are not timed by
        // the status held, and the older burst's must not stand in for this one's lost
        // reports: none of them is measured.
        DropBurstChannels(link, blk);
      }
      link->burst_channels = static_cast<uint16_t>(link->burst_channels | (1u << n));
      TakeChannel(link, blk, n, r.ch41[n]);
      ++blk->chan_count;
    }
  }
  if (r.ch42_flag != 0) {
    blk->subframe_time = Dsp_Get_U32(r.ch42 + 1);
    blk->subframe_time_flag = 1;
    r.ch42_flag = 0;
  }
  if (r.ch43_pending != 0) {
    for (int n = 0; n < kDspChannels; ++n) {
      if ((r.ch43_pending & (1u << n)) == 0) continue;
      r.ch43_pending = static_cast<uint16_t>(r.ch43_pending & ~(1u << n));
      if (blk->subframes[n].present != 0) {
        TakeSubframe(link->later_subframes, n, r.ch43[n]);
        continue;
      }
      TakeSubframe(blk->subframes, n, r.ch43[n]);
      ++blk->subframe_count;
    }
  }
  if (r.ch44_flag != 0 && blk->ready == 0 && LateTimingOfQuietBurst(link, Dsp_Get_U32(r.ch44))) {
    r.ch44_flag = 0;
    link->frames_dropped += link->short_chan_count;
    link->short_chan_count = 0;
    DropBurstChannels(link, blk);
  }
  if (r.ch44_flag != 0 && blk->ready == 0 && Dsp_Get_Link_State(link) != kDspLinkWaking &&
      TickRefused(link, Dsp_Get_U32(r.ch44))) {
    // The burst is refused whole, as if its timing report had been lost.
    ++link->timings_refused;
    r.ch44_flag = 0;
    Dsp_Clear_Reports(link);
    link->burst_channels = 0;
  }
  if (r.ch44_flag != 0) {
    link->quiet_closed_seen = 0;  // a later burst closed: the one closed at a quiet line is over
    blk->tick = Dsp_Get_U32(r.ch44);
    blk->timing_value = Dsp_Get_U32(r.ch44 + 4);
    blk->timing_word = Dsp_Get_U16(r.ch44 + 8);
    blk->ready = 1;
    r.ch44_flag = 0;
    // A burst that lost its status report is timed by the tick first, so that its short channel
    // frames can be mended too.
    SettleBurst(link, blk);
    SettleChanReports(link, blk, blk->tick);
    if (Dsp_Get_Link_State(link) == kDspLinkWaking) {
      Dsp_Set_Link_State(link, kDspLinkRunning);
      Dsp_Post_Restart(link, kRestartHot);
    } else {
      link->epoch_ready = 1;
    }
  }
  if (r.ch46_flag != 0) {
    if (blk->sbas_count < kDspSbasEntries) {
      TakeSbas(&blk->sbas[blk->sbas_count], r.ch46);
      if (blk->sbas_count == 0) blk->sbas_time = blk->sbas[0].time;
      blk->sbas_flag = 1;
      ++blk->sbas_count;
    }
    r.ch46_flag = 0;
  }
  if (link->line_quiet != 0) CloseQuietBurst(link, blk);
  if (blk->ready != 0) {
    Dsp_Clear_Raw_Reports(&r);
    link->burst_channels = 0;
  }
}

int Dsp_Take_Reports(DspLink* link, DspTiming* timing, DspChanRaw* raw, DspSbasMsgSet* sbas,
                     DspSubframeSet* subframes) {
  DspReportBlock* blk = link->reports;
  if (blk == nullptr || blk->ready == 0) return 0;
  if (blk->status_flag != 0) {
    std::memcpy(raw->status, blk->status, sizeof raw->status);
    std::memcpy(raw->meas, blk->meas, sizeof raw->meas);
    Dsp_Drop_Other_Epoch_Channels(raw->meas, raw->status);
    if (Earlier(blk->status_time, raw->time)) link->run_restart_req = 1;
    raw->time = blk->status_time;
    raw->status5 = blk->status5;
    raw->status6 = blk->status6;
    raw->status_byte = blk->status_byte;
    blk->status_flag = 0;
    blk->chan_count = 0;
    std::memset(blk->meas, 0, sizeof blk->meas);
  } else {
    raw->time = blk->tick;
    std::memset(raw->status, 0, sizeof raw->status);
  }
  raw->present = 1;
  // Subframes whose subframe-time report was lost go over with the burst's tick for their time:
  // each carries its own HOW, and one lost short report would otherwise cost every subframe of
  // the epoch.
  if (blk->subframe_time_flag != 0 || blk->subframe_count != 0) {
    const uint32_t time = blk->subframe_time_flag != 0 ? blk->subframe_time : blk->tick;
    std::memcpy(subframes->entries, blk->subframes, sizeof subframes->entries);
    if (Earlier(time, subframes->time)) link->run_restart_req = 1;
    subframes->time = time;
    subframes->present = 1;
    blk->subframe_time_flag = 0;
    blk->subframe_count = 0;
    std::memcpy(blk->subframes, link->later_subframes, sizeof blk->subframes);
    std::memset(link->later_subframes, 0, sizeof link->later_subframes);
    for (const DspSubframe& e : blk->subframes)
      blk->subframe_count = static_cast<uint8_t>(blk->subframe_count + e.present);
  }
  if (Earlier(blk->tick, timing->tick)) link->run_restart_req = 1;
  timing->tick = blk->tick;
  timing->value = blk->timing_value;
  timing->word = blk->timing_word;
  blk->ready = 0;
  if (blk->sbas_flag != 0 && blk->sbas_count != 0) {
    std::memcpy(sbas->entries, blk->sbas, sizeof sbas->entries);
    if (Earlier(blk->sbas_time, sbas->time)) link->run_restart_req = 1;
    sbas->time = blk->sbas_time;
    sbas->present = 1;
    sbas->count = blk->sbas_count;
    blk->sbas_flag = 0;
    blk->sbas_count = 0;
    std::memset(blk->sbas, 0, sizeof blk->sbas);
  } else {
    sbas->count = 0;
    sbas->time = blk->tick;
    std::memset(sbas->entries, 0, sizeof sbas->entries);
  }
  return 1;
}

uint32_t Nav_Get_Subframe_ID(const uint32_t* words) { return (words[1] >> 2) & 7; }
uint32_t Nav_Get_HOW_TOW(const uint32_t* words) { return ((words[1] >> 7) & 0x1FFFF) * 6; }
uint32_t Nav_Get_Page_SV_ID(const uint32_t* words) { return (words[2] >> 16) & 0x3F; }
