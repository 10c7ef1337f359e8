// A native port whose other end is an in-process simulated peer. Everything happens in
// device time: the peer's answers are queued with their arrival times and handed to the port
// when the device clock reaches them.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/src/serial/port_backend.h"
#include "platform/src/serial/read_timeouts.h"

namespace ce::serial {
namespace {

class PeerBackend final : public PortBackend, private ce::sim::SerialPeerLink {
 public:
  PeerBackend(std::shared_ptr<ce::sim::SerialPeer> peer, Micros now) : peer_(std::move(peer)), now_(now) {
    if (peer_) peer_->OnAttach(*this);
  }
  ~PeerBackend() override {
    if (peer_) peer_->OnDetach();
  }

  bool Open(std::string& error) override {
    if (!peer_) {
      error = "no peer attached";
      return false;
    }
    return true;
  }
  void Close() override {}

  void Advance(Micros now, RxSink& sink) override {
    held_ = false;
    for (;;) {
      Micros nextArrival = arrivals_.empty() ? kNoDeadline : arrivals_.begin()->first;
      Micros nextWake = wakes_.empty() ? kNoDeadline : *wakes_.begin();
      Micros t = std::min(nextArrival, nextWake);
      if (t == kNoDeadline || t > now) break;
      now_ = std::max(now_, t);
      if (nextArrival <= nextWake) {
        auto it = arrivals_.begin();
        const size_t taken = sink.Receive(it->second, t);
        if (taken < it->second.size()) {
          // The port's queue is full: the rest waits, ahead of everything later, for a reader.
          it->second.erase(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(taken));
          held_ = true;
          break;
        }
        arrivals_.erase(it);
      } else {
        wakes_.erase(wakes_.begin());
        peer_->OnWake(t);
      }
    }
    now_ = std::max(now_, now);
  }

  Micros NextEvent() const override {
    // Held bytes wait for the queue to drain, not for a time.
    Micros nextArrival = arrivals_.empty() || held_ ? kNoDeadline : arrivals_.begin()->first;
    Micros nextWake = wakes_.empty() ? kNoDeadline : *wakes_.begin();
    return std::min(nextArrival, nextWake);
  }

  bool ApplyLine(const DCB&, const ce::sim::LineState& line, Micros now) override {
    now_ = std::max(now_, now);
    if (line == line_) return true;
    line_ = line;
    peer_->OnLineChange(line_, now_);
    return true;
  }

  Micros Transmit(std::span<const uint8_t> bytes, Micros now) override {
    now_ = std::max(now_, now);
    Micros start = std::max(now_, txBusyUntil_);
    txBusyUntil_ = start + line_.BlockMicros(bytes.size());
    peer_->OnDeviceWrite(bytes, line_, start);
    return txBusyUntil_;
  }
  void DrainTransmit() override {}

  // Bytes already on their way stay on their way; only what has arrived is dropped.
  void PurgeReceive() override {}
  void PurgeTransmit() override { txBusyUntil_ = now_; }

  DWORD ModemStatus() const override { return modem_; }

  void DeviceRestarted(Micros now) override {
    now_ = std::max(now_, now);
    arrivals_.clear();
    held_ = false;
    txBusyUntil_ = now_;
    if (peer_) peer_->OnDeviceRestart(now_);
  }

 private:
  // SerialPeerLink
  ce::sim::DeviceMicros Now() const override { return now_; }
  ce::sim::LineState Line() const override { return line_; }
  void SendToDevice(std::span<const uint8_t> bytes, ce::sim::DeviceMicros at) override {
    if (bytes.empty()) return;
    arrivals_.emplace(std::max(at, now_), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  void WakeAt(ce::sim::DeviceMicros at) override { wakes_.insert(std::max(at, now_)); }
  void SetModemLines(bool cts, bool dsr, bool ring, bool rlsd) override {
    modem_ = (cts ? MS_CTS_ON : 0) | (dsr ? MS_DSR_ON : 0) | (ring ? MS_RING_ON : 0) | (rlsd ? MS_RLSD_ON : 0);
  }

  std::shared_ptr<ce::sim::SerialPeer> peer_;
  Micros now_ = 0;
  ce::sim::LineState line_;
  Micros txBusyUntil_ = 0;
  std::multimap<Micros, std::vector<uint8_t>> arrivals_;  // equal times keep their order
  std::multiset<Micros> wakes_;
  bool held_ = false;  // the port's queue was full at the last Advance
  DWORD modem_ = MS_CTS_ON | MS_DSR_ON;
};

}  // namespace

std::unique_ptr<PortBackend> MakePeerBackend(std::shared_ptr<ce::sim::SerialPeer> peer, Micros now) {
  return std::make_unique<PeerBackend>(std::move(peer), now);
}

}  // namespace ce::serial
