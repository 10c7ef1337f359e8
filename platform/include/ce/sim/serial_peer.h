// A simulated peer on a serial port of the device (the baseband processor, a Bluetooth
// module, ...), driven by the device clock.
//
// The peer is passive and event driven, so that it is deterministic under virtual time:
// the port calls it, one call at a time and in device-time order,
//   - OnAttach once, when the port is set up on the device;
//   - OnLineChange whenever the device changes the line (bit rate, framing, DTR/RTS, break);
//   - OnDeviceWrite with the bytes the device wrote, stamped with the device time at which
//     the first of them goes out on the line and the line settings in force (the first i
//     bytes are out LineState::BlockMicros(i) later; the device's write returns when all are);
//   - OnWake at the device times the peer asked for with SerialPeerLink::WakeAt;
//   - OnDeviceRestart when the device restarts (its bytes still on the way are dropped).
// Before any of these for time t, every wake-up due before t has been delivered. The peer
// answers through the link: SendToDevice queues bytes that reach the device's receive queue
// at the given device time (never earlier than the time of the call in progress).
// Calls come from whichever device thread touches the port, with the port's lock held: a
// peer must not call back into the device (CreateFile, waits, ...) from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ce::sim {

// Device time in microseconds since the device started.
using DeviceMicros = uint64_t;

// What the device has set on its side of the line.
struct LineState {
  uint32_t baud = 9600;
  uint8_t dataBits = 8;
  uint8_t parity = 0;    // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY
  uint8_t stopBits = 0;  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
  bool dtr = false;
  bool rts = false;
  bool breakOn = false;

  // Bits on the wire per character: start + data + parity + stop (1.5 counted as 2).
  uint32_t BitsPerChar() const { return 1u + dataBits + (parity != 0 ? 1u : 0u) + (stopBits == 0 ? 1u : 2u); }
  // Duration of one character at this bit rate (at least 1 us).
  DeviceMicros ByteMicros() const {
    if (baud == 0) return 1;
    DeviceMicros us = (DeviceMicros{BitsPerChar()} * 1000000u + baud - 1) / baud;
    return us == 0 ? 1 : us;
  }
  // Duration of n characters sent back to back (rounded up to whole microseconds once, so
  // that a long block takes n * BitsPerChar() / baud seconds).
  DeviceMicros BlockMicros(uint64_t n) const {
    if (baud == 0) return n;
    return (n * BitsPerChar() * 1000000u + baud - 1) / baud;
  }
  bool operator==(const LineState&) const = default;
};

// The peer's side of the line, handed to it in OnAttach; valid until OnDetach.
class SerialPeerLink {
 public:
  virtual ~SerialPeerLink() = default;
  // Device time of the call in progress.
  virtual DeviceMicros Now() const = 0;
  // The device's current line settings.
  virtual LineState Line() const = 0;
  // Bytes that arrive in the device's receive queue at device time `at` (clamped to Now()).
  // Bytes sent for the same time keep their order.
  virtual void SendToDevice(std::span<const uint8_t> bytes, DeviceMicros at) = 0;
  // Ask for an OnWake call at device time `at` (clamped to Now()). Several may be pending.
  virtual void WakeAt(DeviceMicros at) = 0;
  // Modem lines the peer drives (seen by the device as CTS, DSR, RING, RLSD).
  virtual void SetModemLines(bool cts, bool dsr, bool ring, bool rlsd) = 0;
};

class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  virtual void OnAttach(SerialPeerLink& link) = 0;
  virtual void OnDetach() {}
  virtual void OnLineChange(const LineState& line, DeviceMicros at) {
    (void)line;
    (void)at;
  }
  virtual void OnDeviceWrite(std::span<const uint8_t> bytes, const LineState& line, DeviceMicros at) = 0;
  virtual void OnWake(DeviceMicros at) { (void)at; }
  // The device restarted. A peer powered by the device (its baseband) starts again as at
  // power-on; one outside it keeps its state.
  virtual void OnDeviceRestart(DeviceMicros at) { (void)at; }
};

// A line with nothing at its far end (a module switched off): the port opens, what the device
// writes goes nowhere, and nothing ever arrives.
class QuietPeer : public SerialPeer {
 public:
  void OnAttach(SerialPeerLink&) override {}
  void OnDeviceWrite(std::span<const uint8_t>, const LineState&, DeviceMicros) override {}
};

}  // namespace ce::sim
