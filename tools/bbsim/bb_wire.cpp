/*
 * Joins the engine's link record to a simulated peer on a clock that moves only when the engine
 * writes, sleeps or is advanced by a test. The host callbacks turn those acts into peer calls and
 * runs of RunUntil, while the peer answers by queuing byte blocks and wake-ups. RunUntil takes the
 * queued events in time order and is the one place that moves the clock, so a callback it triggers
 * may enter it again.
 */
#include "tools/bbsim/bb_wire.h"

#include <algorithm>

namespace bbsim {

using ce::sim::DeviceMicros;

VirtualWire::VirtualWire(DspLink* link, ce::sim::SerialPeer* peer) : link_(link), peer_(peer) {
  line_.baud = 38400;
  peer_->OnAttach(*this);
}

DspHostIo VirtualWire::HostIo() {
  DspHostIo io;
  io.user = this;
  io.engine = this;
  io.write_port = [](void* u, const uint8_t* b, uint32_t n, uint32_t* w) {
    auto* self = static_cast<VirtualWire*>(u);
    // Bytes go out one after another at the line's speed.
    const DeviceMicros start = std::max(self->now_, self->line_free_);
    self->line_free_ = start + self->line_.BlockMicros(n);
    self->peer_->OnDeviceWrite(std::span<const uint8_t>(b, n), self->line_, start);
    // The write returns once the bytes are on the line, as the device's serial driver does.
    self->RunUntil(self->line_free_);
    *w = n;
    return 0;
  };
  io.set_line = [](void* u, uint32_t baud, int) {
    auto* self = static_cast<VirtualWire*>(u);
    self->line_.baud = baud;
    self->peer_->OnLineChange(self->line_, self->now_);
    return 0;
  };
  io.sleep_ms = [](void* u, uint32_t ms) { static_cast<VirtualWire*>(u)->Advance(ms); };
  io.post_message = [](void* u, uint16_t id, const uint8_t*, uint16_t) {
    auto* self = static_cast<VirtualWire*>(u);
    self->posted_.push_back(id);
    // With auto intake on, frames are processed inside the post itself, so reports are taken in
    // before the call returns.
    if (self->auto_intake_ && id == Msg_Code(EngineMsgId::kDspFrame)) {
      Dsp_Process_Frames(self->link_);
      Dsp_Collect_Reports(self->link_);
    }
    return 0;
  };
  io.message_count = [](void*) -> uint32_t { return 0; };
  io.tick_ms = [](void* u) { return static_cast<uint32_t>(static_cast<VirtualWire*>(u)->NowMs()); };
  return io;
}

void VirtualWire::SendToDevice(std::span<const uint8_t> bytes, DeviceMicros at) {
  // The sequence number in the key keeps blocks due at the same microsecond apart and in sending
  // order.
  inbound_[{std::max(at, now_), seq_++}].assign(bytes.begin(), bytes.end());
}

void VirtualWire::WakeAt(DeviceMicros at) { wakes_.insert(std::max(at, now_)); }

void VirtualWire::Advance(uint64_t ms) { RunUntil(now_ + ms * 1000); }

void VirtualWire::RunUntil(DeviceMicros t) {
  for (;;) {
    const bool have_bytes = !inbound_.empty() && inbound_.begin()->first.first <= t;
    const bool have_wake = !wakes_.empty() && *wakes_.begin() <= t;
    if (reader_quiet_ && rx_since_quiet_) {
      const uint32_t wait_ms = Dsp_Reader_Wait_Ms(link_);
      const DeviceMicros quiet_at = last_rx_ + DeviceMicros{wait_ms} * 1000;
      // Quiet yields to bytes due at the same instant but goes before a wake-up: last bytes at
      // 10000 us and a 20 ms wait give 30000 us, and bytes arriving then cancel it.
      const bool quiet_first = quiet_at <= t && (!have_bytes || quiet_at < inbound_.begin()->first.first) &&
                               (!have_wake || quiet_at <= *wakes_.begin());
      if (quiet_first) {
        now_ = std::max(now_, quiet_at);
        rx_since_quiet_ = false;
        Dsp_Line_Quiet(link_);
        continue;
      }
    }
    if (!have_bytes && !have_wake) break;
    const bool bytes_first = have_bytes && (!have_wake || inbound_.begin()->first.first <= *wakes_.begin());
    if (bytes_first) {
      now_ = std::max(now_, inbound_.begin()->first.first);
      last_rx_ = now_;
      rx_since_quiet_ = true;
      std::vector<uint8_t> b = std::move(inbound_.begin()->second);
      // Erased before delivery, because a callback may run this loop again and must not find the
      // same block.
      inbound_.erase(inbound_.begin());
      if (tap_ != nullptr) tap_->insert(tap_->end(), b.begin(), b.end());
      uint32_t off = 0;
      int idle = 0;
      // Two calls in a row that take nothing end the delivery, and the rest of the block is
      // dropped.
      while (off < b.size() && idle < 2) {
        uint32_t taken = 0;
        if (Dsp_Rx_Bytes(link_, b.data() + off, static_cast<uint32_t>(b.size() - off), &taken) != 0) break;
        idle = taken == 0 ? idle + 1 : 0;
        off += taken;
      }
      continue;
    }
    const DeviceMicros w = *wakes_.begin();
    wakes_.erase(wakes_.begin());
    now_ = std::max(now_, w);
    peer_->OnWake(w);
  }
  // A nested run may already have passed t; the clock must not go back.
  now_ = std::max(now_, t);
}

}  // namespace bbsim
