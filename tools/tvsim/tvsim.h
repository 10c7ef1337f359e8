// Simulated TV-out unit on a serial port: it answers "$boot\n" with "$boot&ok\n" (or CR LF),
// records every line the device sends (touches among them), sends "$suspend\n" when its
// script says so and bends its bytes by the script's faults. Its link reports (message
// 36096) go to the bridge's window from a small guest process (StartLinkReporter), since a
// serial peer must not call into the device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ce/sim/serial_peer.h"
#include "tools/tvsim/tv_script.h"

namespace ce::sim {
class Device;
class Process;
}  // namespace ce::sim

namespace tvsim {

struct TvLogEntry {
  uint64_t deviceMs = 0;
  char direction = '>';  // '>' from the device, '<' to the device, '!' a link report or fault
  std::string text;      // printable: CR and LF shown as \r and \n
};

class TvSim : public ce::sim::SerialPeer {
 public:
  explicit TvSim(TvScript script = DefaultTvScript());

  // Thread-safe copies for tests and tools.
  std::vector<TvLogEntry> Log() const;
  std::string LogText() const;
  std::vector<std::string> LinesFromDevice() const;  // raw, LF included
  std::vector<uint64_t> BootTimesMs() const;         // when each "$boot\n" ended
  const TvScript& Script() const { return script_; }
  void Note(uint64_t deviceMs, char direction, const std::string& text);

  void OnAttach(ce::sim::SerialPeerLink& link) override;
  void OnDetach() override;
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, ce::sim::DeviceMicros at) override;
  void OnWake(ce::sim::DeviceMicros at) override;

 private:
  struct Outgoing {
    ce::sim::DeviceMicros at = 0;
    std::string bytes;
  };
  // Bytes for the device from `at` on: sent at once when that time has come, else held until it.
  void Send(const std::string& bytes, ce::sim::DeviceMicros at);
  // Puts bytes on the line now, through the faults.
  void Transmit(const std::string& bytes, ce::sim::DeviceMicros at);
  void NoteLost(uint64_t atMs);
  // Applies the drop and corrupt faults to one byte; false when it is lost.
  bool Bend(uint8_t& byte, uint64_t atMs, bool toUnit);
  bool Deaf(uint64_t atMs);
  void HandleLine(const std::string& line, ce::sim::DeviceMicros at);

  mutable std::mutex mu_;
  TvScript script_;
  std::vector<uint32_t> used_;  // bytes each fault event has taken (a reset: 1 once noted)
  ce::sim::SerialPeerLink* link_ = nullptr;
  std::string partial_;
  std::string lost_;               // bytes from the device the restarting unit did not hear
  std::vector<Outgoing> waiting_;  // by time, equal times in the order sent
  uint32_t bootsSeen_ = 0;
  std::vector<TvLogEntry> log_;
  std::vector<std::string> lines_;
  std::vector<uint64_t> boots_;
};

// Printable form of protocol bytes.
std::string Printable(const std::string& bytes);

// Puts the unit on the port ("COM3", the port of the device image's "Tvbridge.xml").
bool AttachToDevice(ce::sim::Device& device, std::shared_ptr<TvSim> sim, const std::string& port = "COM3");
// A guest process "tvsim" that posts the script's link reports to the window titled "DTV"
// at their times (waiting up to 3 s for the window to appear).
std::shared_ptr<ce::sim::Process> StartLinkReporter(ce::sim::Device& device, std::shared_ptr<TvSim> sim);

}  // namespace tvsim
