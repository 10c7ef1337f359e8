// The pty bridge: exposes a port of the device ("COM9:") to outside Linux programs (gpsd, a
// terminal) through a pseudo-terminal. What the device writes to the port comes out of the
// pty, what the outside program writes goes into the port. The slave is raw (no echo, no
// line editing) and owner-only (0600) unless the options widen it. The bridge keeps trying to
// open the port until it exists, and reopens it when the driver goes away.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ce::sim {

class Device;

struct PtyBridgeOptions {
  std::string portName = "COM9:";  // the device port to expose
  std::string linkPath;            // optional symbolic link to the slave; an existing link is replaced,
                                   // any other existing file is refused
  mode_t mode = 0600;              // slave permissions; widening is an explicit choice
  // Optional: sees each block read from the device port, on the bridge's guest thread (the device
  // clock reads the time of the read), before it goes to the pty.
  std::function<void(const uint8_t* data, size_t size)> tap;
};

class PtyBridge {
 public:
  // Creates the pty and starts the pump threads. nullptr with `error` set on failure.
  static std::unique_ptr<PtyBridge> Start(Device& device, const PtyBridgeOptions& options, std::string& error);
  ~PtyBridge();  // Stops, closes the pty and removes the link. Stop a bridge before its device ends.
  PtyBridge(const PtyBridge&) = delete;
  PtyBridge& operator=(const PtyBridge&) = delete;

  const std::string& SlavePath() const;
  const std::string& LinkPath() const;
  bool PortOpen() const;            // the device port is open right now
  uint64_t BytesToOutside() const;  // device -> pty
  uint64_t BytesToDevice() const;   // pty -> device
  void Stop();

  class Impl;

 private:
  explicit PtyBridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ce::sim
