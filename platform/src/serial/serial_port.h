// A native serial port of a device: line settings, queues, time-outs, comm events, and the
// backend behind it. One object per configured port; each CreateFile gets a SerialPortHandle.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ce/serial.h"
#include "ce/sim/io_object.h"
#include "ce/sim/serial_ports.h"
#include "platform/src/common/wake_list.h"
#include "platform/src/serial/port_backend.h"
#include "platform/src/serial/read_timeouts.h"

namespace ce::sim {
struct DeviceState;
}

namespace ce::serial {

class SerialPort : public std::enable_shared_from_this<SerialPort>, private RxSink {
 public:
  SerialPort(ce::sim::DeviceState& device, std::string name, ce::sim::SerialBackend backend);
  ~SerialPort() override;

  const std::string& Name() const { return name_; }

  // Opens the port for the calling guest thread; null with *error set when it is in use or
  // its backend cannot start.
  std::shared_ptr<ce::sim::IoObject> Open(DWORD desiredAccess, DWORD* error);

  // Members behind the handle; `session` is the open they belong to.
  BOOL Read(uint64_t session, void* buffer, DWORD toRead, DWORD* read);
  BOOL Write(uint64_t session, const void* data, DWORD toWrite, DWORD* written);
  BOOL IoControl(uint64_t session, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  void Close(uint64_t session);

  // Ends the port (device shutdown or reconfiguration): pending waits return.
  void Shutdown();
  // The device restarted (no guest thread has the port open any more).
  void DeviceRestarted();

 private:
  size_t Receive(std::span<const uint8_t> bytes, Micros at) override;
  Micros Now() const;
  bool Current(uint64_t session) const { return open_ && session == session_; }
  ce::sim::LineState LineFromDcb() const;
  bool ApplyLineLocked();
  void RaiseEvents(DWORD events);
  BOOL WaitOnMask(std::unique_lock<std::mutex>& lock, uint64_t session, DWORD* events);
  // Waits (the lock dropped meanwhile) until device time `sent`, the port's close or a purge.
  void WaitUntilSent(std::unique_lock<std::mutex>& lock, uint64_t session, Micros sent);
  // Waits on the token without the port lock, until it fires or `until`; disarms it, also
  // when the thread unwinds.
  void WaitUnlocked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ce::sim::WakeList::Token>& token,
                    Micros now, Micros until);
  BOOL Escape(DWORD function);

  ce::sim::DeviceState& device_;
  const std::string name_;
  ce::sim::WakeList wakers_;
  std::unique_ptr<PortBackend> backend_;

  mutable std::mutex mu_;
  bool open_ = false;
  bool shutdown_ = false;
  uint64_t session_ = 0;  // number of the current open
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
  DWORD inQueue_ = 4096;
  DWORD outQueue_ = 4096;
  DWORD mask_ = 0;
  uint64_t maskChanges_ = 0;
  uint64_t txPurges_ = 0;
  DWORD events_ = 0;
  DWORD errors_ = 0;
  bool dtrOverride_ = false;
  bool dtr_ = false;
  bool rtsOverride_ = false;
  bool rts_ = false;
  bool breakOn_ = false;
  std::deque<uint8_t> rx_;
};

}  // namespace ce::serial
