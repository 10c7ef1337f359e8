// A virtual-time serial line between the engine's link record and a simulated peer, for
// tests that run the link without a device: the engine's sleeps move the clock, and bytes
// and wake-ups of the peer are delivered in time order through the reader path.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ce/sim/serial_peer.h"
#include "engine/link/dsp_link.h"

namespace bbsim {

class VirtualWire : public ce::sim::SerialPeerLink {
 public:
  VirtualWire(DspLink* link, ce::sim::SerialPeer* peer);

  // Host operations for Dsp_Link_Init.
  DspHostIo HostIo();
  // Advances device time by ms, delivering what falls due.
  void Advance(uint64_t ms);
  uint64_t NowMs() const { return now_ / 1000; }
  const std::vector<uint16_t>& Posted() const { return posted_; }
  void ClearPosted() { posted_.clear(); }
  // Engine messages 101 run the frame processing and report intake when this is set.
  void SetAutoIntake(bool on) { auto_intake_ = on; }
  // Copies every byte delivered to the device into *tap (null: none).
  void SetTap(std::vector<uint8_t>* tap) { tap_ = tap; }
  // Takes the line for quiet as the device's reader does: once no byte has come for a read's wait
  // (Dsp_Reader_Wait_Ms) after bytes had come, the link's quiet-line handling runs (a frame one or
  // two bytes short is completed and mended).
  void SetReaderQuiet(bool on) { reader_quiet_ = on; }

  // SerialPeerLink
  ce::sim::DeviceMicros Now() const override { return now_; }
  ce::sim::LineState Line() const override { return line_; }
  void SendToDevice(std::span<const uint8_t> bytes, ce::sim::DeviceMicros at) override;
  void WakeAt(ce::sim::DeviceMicros at) override;
  void SetModemLines(bool, bool, bool, bool) override {}

 private:
  void RunUntil(ce::sim::DeviceMicros t);

  DspLink* link_;
  ce::sim::SerialPeer* peer_;
  ce::sim::DeviceMicros now_ = 0;
  ce::sim::LineState line_;
  ce::sim::DeviceMicros line_free_ = 0;  // when the device's transmitter is free
  uint64_t seq_ = 0;
  std::map<std::pair<ce::sim::DeviceMicros, uint64_t>, std::vector<uint8_t>> inbound_;
  std::set<ce::sim::DeviceMicros> wakes_;
  std::vector<uint16_t> posted_;
  bool auto_intake_ = false;
  std::vector<uint8_t>* tap_ = nullptr;
  bool reader_quiet_ = false;
  bool rx_since_quiet_ = false;        // bytes came since the line was last taken for quiet
  ce::sim::DeviceMicros last_rx_ = 0;  // when the last bytes came
};

}  // namespace bbsim
