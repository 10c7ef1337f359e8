// What stands behind a native serial port: a simulated peer or a Linux tty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "ce/serial.h"
#include "ce/sim/serial_ports.h"

namespace ce::sim {
struct DeviceState;
}

namespace ce::serial {

using Micros = uint64_t;

// Receives bytes for the port's receive queue; called from Advance, with the port's lock held.
// Returns how many it took: under flow control a full queue holds the rest, which the backend
// keeps, in order, for a later Advance.
class RxSink {
 public:
  virtual ~RxSink() = default;
  virtual size_t Receive(std::span<const uint8_t> bytes, Micros at) = 0;
};

// All members are called with the port's lock held.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // The port is opened by the system. False with `error` set when the backend cannot run.
  virtual bool Open(std::string& error) = 0;
  virtual void Close() = 0;
  // Brings the backend up to device time `now`: bytes due by then go into the sink.
  virtual void Advance(Micros now, RxSink& sink) = 0;
  // The next device time at which Advance has something to do (kNoDeadline: none known).
  virtual Micros NextEvent() const = 0;
  // The line settings changed. False when the backend cannot apply them.
  virtual bool ApplyLine(const DCB& dcb, const ce::sim::LineState& line, Micros now) = 0;
  // Puts the bytes on the line; returns the device time by which the last of them is out.
  virtual Micros Transmit(std::span<const uint8_t> bytes, Micros now) = 0;
  // Bounded wait, on the host, for what the backend has handed on but not yet sent.
  virtual void DrainTransmit() = 0;
  virtual void PurgeReceive() = 0;
  virtual void PurgeTransmit() = 0;
  virtual DWORD ModemStatus() const = 0;
  // The device restarted: what was on its way to the device is lost.
  virtual void DeviceRestarted(Micros now) { (void)now; }
};

// The peer is attached at once, at device time `now`.
std::unique_ptr<PortBackend> MakePeerBackend(std::shared_ptr<ce::sim::SerialPeer> peer, Micros now);
// The tty is read by a host thread of the backend into its own inbox; `notify` is called
// (from that thread, without any port lock) when bytes came, so the port can wake its waiters.
std::unique_ptr<PortBackend> MakeTtyBackend(std::string path, std::function<void()> notify);

}  // namespace ce::serial
