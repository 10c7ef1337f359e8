/*
 * Plays the baseband's side of the serial link as a state machine driven by device writes and
 * wake-ups. Written bytes pass the fault script and the command parser; complete commands change
 * the boot stage, the epoch clock or the pending channel programme, and answers leave through
 * Send, which queues them on a line of limited speed. Timed work, such as repeated notices and
 * epoch bursts, is kept as due times that Schedule turns into wake-ups. Time is in microseconds
 * throughout, while ticks are milliseconds since the last reset and fault times are milliseconds
 * since attach.
 */
#include "tools/bbsim/bbsim.h"

#include <algorithm>

#include "engine/base/le_bytes.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_reports.h"

namespace bbsim {

using ce::sim::DeviceMicros;

namespace {
DspGroup Group(const Command& c) { return static_cast<DspGroup>(c.group); }

constexpr DeviceMicros kReplyUs = 300;           // processing time before a reply
constexpr DeviceMicros kReadyUs = 5000;          // ready report after the second divisor command
constexpr DeviceMicros kReadyRepeatUs = 100000;  // repeated until the engine's ready notice
constexpr DeviceMicros kSk5Us = 20000;           // receiver-up report after the program start
constexpr DeviceMicros kSk5RepeatUs = 300000;
constexpr DeviceMicros kSk8Us = 10000;
constexpr size_t kChunkBytes = 2048;  // a download chunk but the last

// Only the high byte selects the speed: 0x0321 gives 230400, just as 0x0300 does. Unlisted codes
// fall back to 115200.
uint32_t SpeedOfCode(uint16_t code) {
  switch (code & 0xFF00) {
    case 0x0800:
      return 9600;
    case 0x0700:
      return 14400;
    case 0x0600:
      return 19200;
    case 0x0500:
      return 38400;
    case 0x0400:
      return 57600;
    case 0x0300:
      return 230400;
    case 0x0200:
      return 460800;
    case 0x0100:
      return 921600;
    default:
      return 115200;
  }
}

ce::sim::LineState LineAt(uint32_t baud) {
  ce::sim::LineState l;
  l.baud = baud;
  return l;
}
}  // namespace

BbSim::BbSim(std::shared_ptr<Scenario> scenario) : scenario_(std::move(scenario)) {}

// The script is parsed into a local list first, so a bad one leaves the loaded faults as they
// were. A second script adds to the first.
bool BbSim::LoadFaults(const std::string& text, std::string* error) {
  std::vector<Fault> f;
  if (!ParseFaultScript(text, &f, error)) return false;
  faults_.insert(faults_.end(), f.begin(), f.end());
  return true;
}

void BbSim::OnAttach(ce::sim::SerialPeerLink& link) {
  link_ = &link;
  attach_us_ = link.Now();
  tx_free_us_ = attach_us_;
  Reset(attach_us_);
  // Reset has just counted the power-up itself; the count is to hold only later resets.
  stats_.resets = 0;
  for (const Fault& f : faults_) {
    // A negative stage marks a reset by time, in milliseconds after attach: at 2500 fires 2500000
    // us after it. Resets tied to a stage are left to SetStage.
    if (f.kind == Fault::Kind::Reset && f.stage < 0) {
      reset_times_.push_back(attach_us_ + f.at * 1000);
      link.WakeAt(reset_times_.back());
    }
  }
}

void BbSim::OnDetach() { link_ = nullptr; }

void BbSim::OnDeviceRestart(DeviceMicros at) {
  tx_free_us_ = at;
  Reset(at);
}

void BbSim::OnLineChange(const ce::sim::LineState&, DeviceMicros) {}

// Returns to the boot ROM and makes this moment tick 0. The channel programme, the stream offsets
// and the used-up state of faults outlive it, so a one-time fault does not fire again on the next
// boot.
void BbSim::Reset(DeviceMicros at) {
  ++stats_.resets;
  reset_us_ = at;
  baud_ = 38400;
  stage_ = kStageRom;
  divisors_ = 0;
  baud_changed_ = false;
  image_words_ = 0;
  stats_.image_bytes = 0;
  stats_.image.clear();
  scramble_ = false;
  configured_ = false;
  sk5_pending_ = false;
  epochs_on_ = false;
  parser_.Reset();
}

// Enters a stage and fires the faults tied to it. A reset fault puts the simulator back in the ROM
// before this returns, so a caller that goes on with work for the new stage must look at stage_
// again first.
void BbSim::SetStage(uint8_t stage, DeviceMicros at) {
  stage_ = stage;
  baud_changed_ = false;
  for (Fault& f : faults_) {
    if (f.kind == Fault::Kind::Mute && f.stage == stage && !f.started) {
      f.started = true;
      // A mute tied to a stage gets its start time only now, on the first entry; started keeps a
      // later boot from moving it.
      f.at = Ms(at);
    }
  }
  for (Fault& f : faults_) {
    if (f.kind == Fault::Kind::Reset && f.stage == stage && f.used == 0) {
      f.used = 1;
      Reset(at);
      return;
    }
  }
}

uint32_t BbSim::TickAt(DeviceMicros at) const { return static_cast<uint32_t>((at - reset_us_) / 1000); }

void BbSim::Send(std::vector<uint8_t> bytes, DeviceMicros at) {
  if (link_ == nullptr) return;
  const uint64_t offset = tx_offset_;
  // Counted before the faults are applied, so offsets in a script refer to the stream as it was
  // meant to be sent, whatever was dropped from it.
  tx_offset_ += bytes.size();
  const uint32_t delay_ms = ApplyByteFaults(faults_, true, Ms(at), offset, &bytes);
  // The delay is put on the line rather than on this block alone, so later blocks wait behind it
  // and the order holds.
  if (delay_ms != 0) tx_free_us_ = std::max(tx_free_us_, at) + DeviceMicros{delay_ms} * 1000;
  if (bytes.empty()) return;
  const ce::sim::LineState mine = LineAt(baud_);
  const DeviceMicros start = std::max(tx_free_us_, at);
  const DeviceMicros done = start + mine.ByteMicros() * bytes.size();
  // The line time is used up even if the speeds differ and the bytes are lost below.
  tx_free_us_ = done;
  if (link_->Line().baud != baud_) {
    // The device listens at another speed: what it gets is line noise, dropped here.
    stats_.garbled_tx += static_cast<uint32_t>(bytes.size());
    return;
  }
  link_->SendToDevice(bytes, done);
}

void BbSim::Report(uint8_t channel, const uint8_t* payload, uint32_t len, DeviceMicros at) {
  Send(BuildReport(channel, payload, len, scramble_), at);
}

// A withhold fault swallows the first amount acknowledgements of its code: with amount 2 the third
// one gets through. The command behind it has still taken effect.
void BbSim::Ack(uint8_t code, DeviceMicros at) {
  for (Fault& f : faults_) {
    if (f.kind == Fault::Kind::WithholdAck && f.code == code && f.used < f.amount) {
      ++f.used;
      return;
    }
  }
  const uint8_t p[2] = {code, 0};
  Report(29, p, 2, at);
}

void BbSim::OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, DeviceMicros at) {
  std::vector<uint8_t> in(bytes.begin(), bytes.end());
  const uint64_t offset = rx_offset_;
  rx_offset_ += in.size();
  ApplyByteFaults(faults_, false, Ms(at), offset, &in);
  if (line.baud != baud_) {
    stats_.garbled_rx += static_cast<uint32_t>(in.size());
    // Half a command from before the mismatch must not join up with bytes that come after it.
    parser_.Reset();
    return;
  }
  Command c;
  for (size_t i = 0; i < in.size(); ++i) {
    // A command counts as received when its last byte is in, so several commands in one write get
    // rising times.
    if (parser_.Feed(in[i], &c)) Handle(c, at + line.BlockMicros(i + 1) + kReplyUs);
  }
  // The commands may have set new due times, which need wake-ups.
  Schedule(at);
}

void BbSim::Handle(const Command& c, DeviceMicros at) {
  if (c.check_ok) {
    for (Fault& f : faults_) {
      // A missed command leaves no trace, not even in the statistics. A negative word matches
      // whatever the first word is.
      if (f.kind == Fault::Kind::MissCommand && f.code == c.group && (f.word < 0 || f.word == c.Word(0)) &&
          f.used < f.amount) {
        ++f.used;
        return;
      }
    }
  }
  ++stats_.commands;
  if (!c.check_ok) {
    ++stats_.bad_commands;
    // A damaged download chunk is asked for again; anything else is ignored.
    if ((Group(c) == DspGroup::kDownloadChunk || Group(c) == DspGroup::kDownloadLast) && stage_ == kStageDownload)
      Ack(21, at);
    return;
  }
  switch (Group(c)) {
    case DspGroup::kConfig:
      HandleConfig(c, at);
      break;
    case DspGroup::kBootNotice:
      if (c.Word(0) == 16 && stage_ == kStageDivisors) SetStage(kStageReady, at);
      if (c.Word(0) == 5) sk5_pending_ = false;
      break;
    case DspGroup::kDownloadStart:
      // A start during a download begins it anew, with the count and the body cleared.
      if (stage_ == kStageBaud || stage_ == kStageDownload) {
        image_words_ = c.Word(0);
        stats_.image_bytes = 0;
        stats_.image.clear();
        stats_.chunks = 0;
        SetStage(kStageDownload, at);
        // A reset fault on entering the stage means that nobody is left to acknowledge.
        if (stage_ == kStageDownload) Ack(26, at);
      }
      break;
    case DspGroup::kDownloadChunk:
    case DspGroup::kDownloadLast:
      if (stage_ != kStageDownload) break;
      // The image comes in chunks of whole words, up to 2048 bytes each; the one that ends it,
      // when shorter than 2048 bytes, as group 13. An empty or longer chunk is no part of an
      // image: the image is refused.
      if (c.payload.empty() || c.payload.size() % 2 != 0 || c.payload.size() > kChunkBytes ||
          (Group(c) == DspGroup::kDownloadLast && c.payload.size() == kChunkBytes)) {
        SetStage(kStageBaud, at);
        break;
      }
      ++stats_.chunks;
      stats_.image_bytes += static_cast<uint32_t>(c.payload.size());
      // The announced size is in 16-bit words. With 1500 words, a chunk of 2048 bytes and a last
      // one of 952 make exactly 3000 bytes, and the image is accepted; one more word would end
      // here without an acknowledgement.
      if (stats_.image_bytes > 2 * image_words_) {
        SetStage(kStageBaud, at);  // longer than announced: image refused
        break;
      }
      stats_.image.insert(stats_.image.end(), c.payload.begin(), c.payload.end());
      Ack(20, at);
      if (stats_.image_bytes == 2 * image_words_) {
        stats_.image_accepted = true;
        if (stats_.image_accepted_ms == 0) stats_.image_accepted_ms = Ms(at);
        SetStage(kStageLoaded, at);
      } else if (Group(c) == DspGroup::kDownloadLast) {
        SetStage(kStageBaud, at);  // shorter than announced: image refused
      }
      break;
    // Codes are recorded in each stage but act only once the program runs. Codes 2 and 3 start the
    // epochs, 0 and 1 stop them, and 4 restarts the processor, which also ends the scrambling
    // switched on just before.
    case DspGroup::kComd: {
      const uint32_t code = c.Word(0);
      if (stats_.comd_codes.size() < Stats::kKeptComdCodes) stats_.comd_codes.push_back(code);
      ++stats_.comd_count;
      if (stage_ != kStageRunning) break;
      scramble_ = true;
      if (code == 4) {
        Reset(at);
      } else if (code == 2 || code == 3) {
        // A repeated start must not shift the epochs already running.
        if (!epochs_on_) {
          epochs_on_ = true;
          next_epoch_us_ = at + DeviceMicros{period_ms_} * 1000;
        }
      } else if (code == 0 || code == 1) {
        epochs_on_ = false;
      }
      break;
    }
    case DspGroup::kNext: {
      ++stats_.nexts;
      pending_.next_tick = (static_cast<uint32_t>(c.Word(0)) << 16) | c.Word(1);
      const uint32_t now = TickAt(at);
      const int32_t ahead = static_cast<int32_t>(pending_.next_tick - now);
      // The engine may move the next epoch by up to 5 s ahead. At tick 12000, a next tick of 13000
      // sets it 13 s after the reset; 17001 or a past tick leaves the epoch where it was.
      if (epochs_on_ && ahead > 0 && ahead <= 5000)
        next_epoch_us_ = reset_us_ + DeviceMicros{pending_.next_tick} * 1000;
      // Channel requests are gathered afresh after each of these commands, while search lists and
      // the SV mask stay until they are sent again.
      pending_.chan_assign.clear();
      break;
    }
    case DspGroup::kChanAssign:
      if (c.payload.size() >= 14 && pending_.chan_assign.size() < 17) {
        pending_.chan_assign.push_back(DecodeChanRequest(c.payload.data()));
      }
      break;
    case DspGroup::kSearchList: {
      std::vector<uint16_t>& list = c.Word(0) == 0 ? pending_.search_list0 : pending_.search_list1;
      list.clear();
      // Word 0 picks the list and word 1 is skipped; the entries start at word 2.
      for (size_t i = 2; i < c.Words(); ++i) list.push_back(c.Word(i));
      break;
    }
    case DspGroup::kNavSync: {
      // One word for the SV, two for the tick and ten pairs for the subframe make 23.
      if (c.Words() < 23) break;
      NavPrediction p;
      p.sv = static_cast<uint8_t>(c.Word(0) & 0xFF);
      p.start_tick = (static_cast<uint32_t>(c.Word(1)) << 16) | c.Word(2);
      for (int k = 0; k < 10; ++k) p.words[k] = (static_cast<uint32_t>(c.Word(3 + 2 * k)) << 16) | c.Word(4 + 2 * k);
      if (stats_.predictions.size() < Stats::kKeptPredictions) stats_.predictions.push_back(p);
      ++stats_.prediction_count;
      break;
    }
    case DspGroup::kSvMask:
      pending_.sv_mask = (static_cast<uint32_t>(c.Word(0)) << 16) | c.Word(1);
      break;
    case DspGroup::kEpochEnd:
      // The epoch's commands are complete: the programme takes effect.
      ++stats_.epoch_ends;
      // A copy, so commands for the following epoch do not disturb the programme in effect.
      requests_ = pending_;
      break;
    default:
      break;
  }
}

// The link check and code 12 are answered in whatever stage the boot is; the other codes count
// only in the stages that expect them and are otherwise passed over in silence.
void BbSim::HandleConfig(const Command& c, DeviceMicros at) {
  const uint16_t code = c.Word(0);
  if (code == 25) {
    // While loading, the answer also tells how much of the image body it holds.
    uint8_t p[6] = {stage_, 0xAA};
    Le_Put_U32(p + 2, stats_.image_bytes);
    Report(29, p, stage_ == kStageDownload ? 6 : 2, at);
    return;
  }
  if (code == 12) {
    const uint16_t item = c.Word(1);
    uint8_t p[4];
    Dsp_Put_U16(p, item);
    // The answer is derived from the item number: 0x0012 gives 0x5A12.
    Dsp_Put_U16(p + 2, static_cast<uint16_t>(0x5A00 ^ item));
    Report(20, p, 4, at);
    return;
  }
  switch (stage_) {
    case kStageRom:
    case kStageDivisors:
      if (code != 20) return;
      Ack(22, at);
      // The second command moves the stage on. Further ones land here too and put the ready report
      // off to 5 ms after the latest.
      if (++divisors_ >= 2) {
        if (stage_ == kStageRom) SetStage(kStageDivisors, at);
        ready_due_ = at + kReadyUs;
      }
      return;
    case kStageReady:
    case kStageLoaded:
      if (code != 21) return;
      // The first code is acknowledged and then changes the speed, so that answer still goes out
      // at the old one. The second confirms at the new speed and moves the stage on; its own speed
      // value is not looked at. SetStage clears the flag, so the same pair works again after the
      // download.
      if (!baud_changed_) {
        Ack(23, at);
        baud_ = SpeedOfCode(c.Word(1));
        baud_changed_ = true;
      } else {
        Ack(23, at);
        SetStage(stage_ == kStageReady ? kStageBaud : kStageBaud2, at);
      }
      return;
    case kStageBaud:
      if (code == 21) Ack(23, at);
      return;
    case kStageBaud2:
      if (code == 21) Ack(23, at);
      if (code == 22) {
        Ack(24, at);
        SetStage(kStageRunning, at);
        // If a reset fault struck on entry, the receiver-up report must not be left pending in the
        // ROM.
        if (stage_ == kStageRunning) {
          sk5_pending_ = true;
          sk5_due_ = at + kSk5Us;
        }
      }
      return;
    case kStageRunning:
      switch (code) {
        case 22:
          Ack(24, at);
          break;
        case 2:
          Ack(4, at);
          break;
        case 1:
          Ack(1, at);
          break;
        case 0:
          // The three known oscillators have fixed rows; any other needs the synthesiser report.
          standard_clock_ = c.Word(8) > 0xFF;
          Ack(0, at);
          break;
        case 5: {
          Ack(3, at);
          configured_ = true;
          if (!standard_clock_) {
            const uint8_t sk8[4] = {8, 0, 0, 0};
            Report(47, sk8, 4, at + kSk8Us);
          }
          break;
        }
        default:
          break;
      }
      return;
    default:
      return;
  }
}

// Asks the scenario for one epoch and sends it as a burst. The reports share one time, and Send
// lines them up one behind the other, so the order of the calls here is the order on the line.
// Entries for channels 16 and up are left out.
void BbSim::SendEpoch(DeviceMicros at) {
  ++stats_.epochs;
  const uint32_t tick = TickAt(at);
  EpochReports r;
  requests_.device_ms = Ms(at);
  scenario_->Epoch(tick, requests_, &r);
  uint8_t st[8] = {0};
  // Byte 0 stays zero and the time follows unaligned in bytes 1 to 4.
  Dsp_Put_U32(st + 1, r.status_time);
  st[5] = r.status5;
  st[6] = r.status6;
  st[7] = r.status_byte;
  Report(40, st, 8, at);
  for (const ChanReport& c : r.channels) {
    if (c.channel >= 16) continue;
    const auto p = EncodeChanReport(c);
    Report(41, p.data(), 48, at);
  }
  for (const SubframeReport& s : r.subframes) {
    if (s.channel >= 16) continue;
    const auto p = EncodeSubframe(s);
    Report(43, p.data(), 46, at);
  }
  for (const SbasReport& s : r.sbas) {
    const auto p = EncodeSbas(s);
    Report(46, p.data(), 35, at);
  }
  if (r.send_subframe_time) {
    uint8_t sf[5] = {0};
    Dsp_Put_U32(sf + 1, r.subframe_time);
    Report(42, sf, 5, at);
  }
  uint8_t tm[10];
  Dsp_Put_U32(tm, tick);
  Dsp_Put_U32(tm + 4, r.timing_value);
  Dsp_Put_U16(tm + 8, r.timing_word);
  Report(44, tm, 10, at);
}

// Wake-ups carry no reason: each piece of work compares its own due time, so a stale wake-up finds
// nothing to do. Resets come first, so that nothing of the old run is sent after one.
void BbSim::OnWake(DeviceMicros at) {
  for (auto it = reset_times_.begin(); it != reset_times_.end();) {
    if (*it <= at) {
      Reset(at);
      it = reset_times_.erase(it);
    } else {
      ++it;
    }
  }
  if (stage_ == kStageDivisors && at >= ready_due_) {
    uint8_t ready[16] = {16};
    ready[6] = 0x01;  // the processor can go on
    Report(47, ready, 16, at);
    ready_due_ = at + kReadyRepeatUs;
  }
  if (sk5_pending_ && stage_ == kStageRunning && at >= sk5_due_) {
    const uint8_t sk5[2] = {5, 0};
    Report(47, sk5, 2, at);
    sk5_due_ = at + kSk5RepeatUs;
  }
  if (epochs_on_ && at >= next_epoch_us_) {
    SendEpoch(at);
    // Stepping from the planned time keeps lateness from adding up: with a 1000 ms period, an
    // epoch due at 5.000 s and sent at 5.002 s is followed by one at 6.000 s. After a longer gap
    // the missed epochs are skipped, and the next comes one period from now.
    next_epoch_us_ += DeviceMicros{period_ms_} * 1000;
    if (next_epoch_us_ <= at) next_epoch_us_ = at + DeviceMicros{period_ms_} * 1000;
  }
  Schedule(at);
}

void BbSim::Schedule(DeviceMicros at) {
  if (link_ == nullptr) return;
  // Times up to now are forgotten so they can be asked for again; the rest stay, which keeps
  // repeated calls from queuing the same wake-up twice.
  asked_.erase(asked_.begin(), asked_.upper_bound(at));
  auto ask = [&](DeviceMicros t) {
    t = std::max(t, at);
    if (asked_.insert(t).second) link_->WakeAt(t);
  };
  if (stage_ == kStageDivisors) ask(ready_due_);
  if (sk5_pending_ && stage_ == kStageRunning) ask(sk5_due_);
  if (epochs_on_) ask(next_epoch_us_);
}

}  // namespace bbsim
