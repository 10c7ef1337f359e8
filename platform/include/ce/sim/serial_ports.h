// Which backend stands behind each native serial port of a device.
//
// A native port is named by its prefix and number ("COM1"); the system opens it as "COM1:"
// (or "COM1"). It is backed either by an in-process simulated peer on the device clock or by
// a Linux tty / pseudo-terminal given by path. Set the ports before the system opens them;
// a port that is not configured does not exist (CreateFile fails with
// ERROR_FILE_NOT_FOUND), unless a stream driver activated with that name serves it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ce/sim/serial_peer.h"

namespace ce::sim {

class Device;

struct SerialBackend {
  enum class Kind { Peer, Tty };
  Kind kind = Kind::Peer;
  std::shared_ptr<SerialPeer> peer;  // Kind::Peer
  std::string ttyPath;               // Kind::Tty: a tty or pty slave, opened when the port is opened

  static SerialBackend Peer(std::shared_ptr<SerialPeer> p) { return {Kind::Peer, std::move(p), {}}; }
  static SerialBackend Tty(std::string path) { return {Kind::Tty, nullptr, std::move(path)}; }
};

// Port names are three letters and a number 0-255 ("COM1"); a trailing colon is ignored.
// Returns false for a malformed name. Replaces an earlier setting of the same port.
bool ConfigureSerialPort(Device& device, std::string_view portName, SerialBackend backend);
void RemoveSerialPort(Device& device, std::string_view portName);
// Configured port names, sorted ("COM1", "COM3").
std::vector<std::string> ConfiguredSerialPorts(Device& device);

// Text form used by devsim: "COM1=tty:/dev/ttyUSB0". Returns the port name and backend, or
// nothing with `error` set. Peers are attached by the code that builds them, not by text.
struct SerialPortSpec {
  std::string portName;
  SerialBackend backend;
};
std::optional<SerialPortSpec> ParseSerialPortSpec(std::string_view text, std::string& error);

}  // namespace ce::sim
