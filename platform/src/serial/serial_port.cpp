/*
 * Carries guest reads, writes and control codes between a handle and the port's backend. These
 * calls take mu_, check that their session is still the current open, and call Advance, which
 * passes due bytes back through Receive into rx_. A call that must wait loops: arm a token,
 * advance, test its condition, then sleep with the lock dropped until a wake, its deadline or the
 * backend's next event. Other threads run during that sleep, so the session is tested again
 * afterwards. Close, Shutdown, purges, mask changes and new bytes wake the waiters, and each
 * decides for itself whether it is finished.
 */
#include "platform/src/serial/serial_port.h"

#include <algorithm>
#include <cstring>

#include "ce/kernel.h"
#include "platform/src/common/device_extension.h"

namespace ce::serial {
namespace {

// Ties one open to the port by its session number. The port can outlive that open, through a
// shutdown or a later open, and the number is what makes calls through a stale handle fail with
// ERROR_INVALID_HANDLE.
class SerialPortHandle final : public ce::sim::IoObject {
 public:
  SerialPortHandle(std::shared_ptr<SerialPort> port, uint64_t session) : port_(std::move(port)), session_(session) {}
  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override { return port_->Read(session_, buffer, toRead, read); }
  BOOL Write(const void* data, DWORD toWrite, DWORD* written) override {
    return port_->Write(session_, data, toWrite, written);
  }
  BOOL IoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    return port_->IoControl(session_, code, in, inSize, out, outSize, returned);
  }
  BOOL Flush() override { return TRUE; }
  void OnLastHandleClosed() override { port_->Close(session_); }

 private:
  std::shared_ptr<SerialPort> port_;
  uint64_t session_;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A buffer larger than T is accepted and its tail ignored. The copy goes through memcpy because
// the caller's pointer need not be aligned for T.
template <class T>
bool ReadIn(const void* in, DWORD inSize, T& value) {
  if (in == nullptr || inSize < sizeof(T)) return false;
  std::memcpy(&value, in, sizeof(T));
  return true;
}

template <class T>
bool WriteOut(void* out, DWORD outSize, DWORD* returned, const T& value) {
  if (out == nullptr || outSize < sizeof(T)) return false;
  std::memcpy(out, &value, sizeof(T));
  if (returned) *returned = sizeof(T);
  return true;
}

// The parity and stop bit codes run up from zero without gaps, so an upper bound is enough to
// check them.
bool ValidDcb(const DCB& d) {
  return d.BaudRate != 0 && d.ByteSize >= 5 && d.ByteSize <= 8 && d.Parity <= SPACEPARITY && d.StopBits <= TWOSTOPBITS;
}

}  // namespace

SerialPort::SerialPort(ce::sim::DeviceState& device, std::string name, ce::sim::SerialBackend backend)
    : device_(device), name_(std::move(name)), wakers_(device) {
  if (backend.kind == ce::sim::SerialBackend::Kind::Peer) {
    backend_ = MakePeerBackend(std::move(backend.peer), Now());
  } else {
    // The callback uses wakers_, which is declared ahead of backend_ and is therefore built before
    // it and destroyed after it. Keep that order.
    backend_ = MakeTtyBackend(std::move(backend.ttyPath), [this] { wakers_.WakeAll(); });
  }
}

SerialPort::~SerialPort() { Shutdown(); }

// Clearing open_ makes Current fail for the open session, so a waiting Read or WaitOnMask wakes
// and returns ERROR_INVALID_HANDLE. A second call, such as the destructor's, finds the port closed
// and leaves the backend alone.
void SerialPort::Shutdown() {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) backend_->Close();
  open_ = false;
  shutdown_ = true;
  wakers_.WakeAll();
}

void SerialPort::DeviceRestarted() {
  std::lock_guard<std::mutex> lock(mu_);
  if (shutdown_) return;
  // Bytes due before the restart are pulled in first so that the clear below drops them too;
  // otherwise the next Advance would deliver them as new input.
  backend_->Advance(Now(), *this);
  rx_.clear();
  backend_->DeviceRestarted(Now());
}

Micros SerialPort::Now() const { return ce::sim::DeviceNowMicros(device_); }

std::shared_ptr<ce::sim::IoObject> SerialPort::Open(DWORD desiredAccess, DWORD* error) {
  (void)desiredAccess;
  std::lock_guard<std::mutex> lock(mu_);
  if (shutdown_) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  if (open_) {
    *error = ERROR_ACCESS_DENIED;  // one open at a time, as a serial driver allows
    return nullptr;
  }
  std::string why;
  if (!backend_->Open(why)) {
    *error = ERROR_NOT_READY;
    ce::sim::AppendLog(device_, "serial " + name_ + ": " + why);
    return nullptr;
  }
  open_ = true;
  // A new number for each open: a handle from an earlier one no longer matches, even though the
  // port is open again.
  ++session_;
  rx_.clear();
  events_ = 0;
  errors_ = 0;
  mask_ = 0;
  dtrOverride_ = rtsOverride_ = false;
  breakOn_ = false;
  // mask_ is already zero here, so the bytes thrown away below leave no comm event behind.
  backend_->Advance(Now(), *this);
  rx_.clear();  // nothing that came before the open is read
  ApplyLineLocked();
  return std::make_shared<SerialPortHandle>(shared_from_this(), session_);
}

void SerialPort::Close(uint64_t session) {
  std::lock_guard<std::mutex> lock(mu_);
  // A close that arrives after Shutdown, or from an older open, must not shut the port under its
  // present owner.
  if (!Current(session)) return;
  // Dropping the line: DTR and RTS go down.
  dtrOverride_ = rtsOverride_ = true;
  dtr_ = rts_ = false;
  breakOn_ = false;
  // The lowered lines have to reach the backend before it is closed.
  ApplyLineLocked();
  backend_->Close();
  open_ = false;
  rx_.clear();
  wakers_.WakeAll();
}

// A level set through Escape wins over the DCB for as long as its override flag stands; otherwise
// DTR and RTS follow the control fields of the DCB.
ce::sim::LineState SerialPort::LineFromDcb() const {
  ce::sim::LineState line;
  line.baud = dcb_.BaudRate;
  line.dataBits = dcb_.ByteSize;
  line.parity = dcb_.Parity;
  line.stopBits = dcb_.StopBits;
  line.dtr = dtrOverride_ ? dtr_ : dcb_.fDtrControl != DTR_CONTROL_DISABLE;
  line.rts =
      rtsOverride_ ? rts_ : (dcb_.fRtsControl == RTS_CONTROL_ENABLE || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE);
  line.breakOn = breakOn_;
  return line;
}

bool SerialPort::ApplyLineLocked() { return backend_->ApplyLine(dcb_, LineFromDcb(), Now()); }

// The result counts bytes dealt with, not bytes stored. With room for one byte and three arriving,
// flow control stores one and returns 1, leaving two with the backend; without it one is stored,
// two are dropped with CE_RXOVER, and 3 is returned so that the backend does not offer them again.
size_t SerialPort::Receive(std::span<const uint8_t> bytes, Micros) {
  // RTS handshake or XON/XOFF: the sender is held while the queue is full; without either the
  // bytes that do not fit are lost and reported.
  const bool flowControl = dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb_.fInX;
  DWORD events = 0;
  size_t taken = 0;
  for (uint8_t b : bytes) {
    if (rx_.size() >= inQueue_) {
      if (flowControl) break;
      errors_ |= CE_RXOVER;
      events |= EV_ERR;
      ++taken;
      continue;
    }
    rx_.push_back(b);
    ++taken;
    events |= EV_RXCHAR;
    // An EvtChar of zero means that no event character is set, so a received zero byte raises no
    // EV_RXFLAG.
    if (dcb_.EvtChar != 0 && b == static_cast<uint8_t>(dcb_.EvtChar)) events |= EV_RXFLAG;
  }
  // Four fifths in whole numbers: with a queue of 4096 the event comes from 3277 bytes on.
  if (inQueue_ > 0 && rx_.size() * 5 >= static_cast<size_t>(inQueue_) * 4) events |= EV_RX80FULL;
  RaiseEvents(events);
  return taken;
}

// Only events in the current mask are latched, for WaitOnMask to collect. The wake goes out even
// when none match, because readers sleep on the same list and wait for bytes, not events.
void SerialPort::RaiseEvents(DWORD events) {
  if (events & mask_) {
    events_ |= events & mask_;
  }
  wakers_.WakeAll();
}

// Alternates between taking what is queued and asking DecideRead whether to go on. A time-out
// still returns TRUE, with the number of bytes that came, which may be zero.
BOOL SerialPort::Read(uint64_t session, void* buffer, DWORD toRead, DWORD* read) {
  if (read) *read = 0;
  if (buffer == nullptr && toRead > 0) return Fail(ERROR_INVALID_PARAMETER);
  auto* out = static_cast<uint8_t*>(buffer);
  std::unique_lock<std::mutex> lock(mu_);
  if (!Current(session)) return Fail(ERROR_INVALID_HANDLE);
  ReadProgress progress;
  progress.requested = toRead;
  progress.start = Now();
  // Copied once, so a change of time-outs from another thread applies to the next read and not to
  // this one.
  const COMMTIMEOUTS timeouts = timeouts_;
  for (;;) {
    // Armed before the state is examined. The tty thread notifies without holding mu_, so a wake
    // can fall between the test and the sleep, and it must find a token to fire.
    auto token = wakers_.Arm();
    Micros now = Now();
    backend_->Advance(now, *this);
    DWORD take = static_cast<DWORD>(std::min<size_t>(rx_.size(), progress.requested - progress.received));
    if (take > 0) {
      std::copy_n(rx_.begin(), take, out + progress.received);
      rx_.erase(rx_.begin(), rx_.begin() + take);
      progress.received += take;
      progress.lastByte = now;
    }
    ReadDecision decision = DecideRead(timeouts, progress, now);
    if (decision.done) {
      wakers_.Disarm(token);
      break;
    }
    // The backend may have bytes due before the read's own limit. Waking for them early is
    // harmless, as the loop just decides again.
    Micros until = std::min(decision.waitUntil, backend_->NextEvent());
    WaitUnlocked(lock, token, now, until);
    // The port was closed during the sleep. The call fails, but *read still tells how many bytes
    // are already in the buffer.
    if (!Current(session)) {
      if (read) *read = progress.received;
      return Fail(ERROR_INVALID_HANDLE);
    }
  }
  if (read) *read = progress.received;
  return TRUE;
}

BOOL SerialPort::Write(uint64_t session, const void* data, DWORD toWrite, DWORD* written) {
  if (written) *written = 0;
  if (data == nullptr && toWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
  std::unique_lock<std::mutex> lock(mu_);
  if (!Current(session)) return Fail(ERROR_INVALID_HANDLE);
  Micros now = Now();
  backend_->Advance(now, *this);
  if (toWrite > 0) {
    const Micros sent = backend_->Transmit({static_cast<const uint8_t*>(data), toWrite}, now);
    // As on the device, the write returns once its bytes have gone out on the line. The
    // write time-outs (WriteTotalTimeout*) are not modelled: a write always runs to its end.
    WaitUntilSent(lock, session, sent);
    // The lock was dropped during the wait, so the backend may have been closed since; it is
    // drained only if this open still holds.
    if (Current(session)) {
      backend_->DrainTransmit();
      RaiseEvents(EV_TXEMPTY);
    }
  }
  if (written) *written = toWrite;
  return TRUE;
}

// Leaves with the lock held on both paths, as the callers go straight back to the port's fields.
// Anything they read before the call may have changed meanwhile.
void SerialPort::WaitUnlocked(std::unique_lock<std::mutex>& lock,
                              const std::shared_ptr<ce::sim::WakeList::Token>& token, Micros now, Micros until) {
  lock.unlock();
  try {
    wakers_.Wait(*token, ce::sim::WakeList::TimeoutUntil(now, until));
  } catch (...) {
    lock.lock();
    wakers_.Disarm(token);
    throw;
  }
  lock.lock();
  wakers_.Disarm(token);
}

void SerialPort::WaitUntilSent(std::unique_lock<std::mutex>& lock, uint64_t session, Micros sent) {
  // A counter rather than a flag: each waiting writer compares it with its own starting value, so
  // one purge ends all of them and nobody has to reset it.
  const uint64_t purges = txPurges_;
  for (;;) {
    auto token = wakers_.Arm();
    Micros now = Now();
    backend_->Advance(now, *this);
    if (now >= sent || !Current(session) || txPurges_ != purges) {
      wakers_.Disarm(token);
      return;
    }
    Micros until = std::min(sent, backend_->NextEvent());
    WaitUnlocked(lock, token, now, until);
  }
}

// Returns at once if an event in the mask was latched before the call. A zero mask, or any
// SET_WAIT_MASK during the wait, also ends it with TRUE, possibly with no events.
BOOL SerialPort::WaitOnMask(std::unique_lock<std::mutex>& lock, uint64_t session, DWORD* events) {
  const uint64_t changes = maskChanges_;
  for (;;) {
    auto token = wakers_.Arm();
    Micros now = Now();
    backend_->Advance(now, *this);
    DWORD got = events_ & mask_;
    if (mask_ == 0 || got != 0 || maskChanges_ != changes) {
      wakers_.Disarm(token);
      // Reported events are used up, so the next wait needs a new one.
      events_ = 0;
      *events = got;
      return TRUE;
    }
    Micros until = backend_->NextEvent();
    WaitUnlocked(lock, token, now, until);
    if (!Current(session)) return Fail(ERROR_INVALID_HANDLE);
  }
}

// SETDTR, CLRDTR, SETRTS and CLRRTS set an override that lasts until the next open or until a DCB
// selects handshake for that line. The XON/XOFF and IR functions are accepted without effect.
BOOL SerialPort::Escape(DWORD function) {
  switch (function) {
    case SETDTR:
      dtrOverride_ = true;
      dtr_ = true;
      break;
    case CLRDTR:
      dtrOverride_ = true;
      dtr_ = false;
      break;
    case SETRTS:
      rtsOverride_ = true;
      rts_ = true;
      break;
    case CLRRTS:
      rtsOverride_ = true;
      rts_ = false;
      break;
    case SETBREAK:
      breakOn_ = true;
      break;
    case CLRBREAK:
      breakOn_ = false;
      break;
    case SETXOFF:
    case SETXON:
    case SETIR:
    case CLRIR:
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  ApplyLineLocked();
  return TRUE;
}

// Runs under mu_ throughout, except that WAIT_ON_MASK gives the lock up while it sleeps.
BOOL SerialPort::IoControl(uint64_t session, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD* returned) {
  if (returned) *returned = 0;
  std::unique_lock<std::mutex> lock(mu_);
  if (!Current(session)) return Fail(ERROR_INVALID_HANDLE);
  // Brings the queue up to date first, so that status, events and purges below take in the bytes
  // due by now.
  backend_->Advance(Now(), *this);
  switch (code) {
    case IOCTL_SERIAL_SET_BREAK_ON:
      return Escape(SETBREAK);
    case IOCTL_SERIAL_SET_BREAK_OFF:
      return Escape(CLRBREAK);
    case IOCTL_SERIAL_SET_DTR:
      return Escape(SETDTR);
    case IOCTL_SERIAL_CLR_DTR:
      return Escape(CLRDTR);
    case IOCTL_SERIAL_SET_RTS:
      return Escape(SETRTS);
    case IOCTL_SERIAL_CLR_RTS:
      return Escape(CLRRTS);
    case IOCTL_SERIAL_SET_XOFF:
    case IOCTL_SERIAL_SET_XON:
    case IOCTL_SERIAL_ENABLE_IR:
    case IOCTL_SERIAL_DISABLE_IR:
      return TRUE;
    case IOCTL_SERIAL_GET_WAIT_MASK:
      return WriteOut(out, outSize, returned, mask_) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    case IOCTL_SERIAL_SET_WAIT_MASK: {
      DWORD mask = 0;
      if (!ReadIn(in, inSize, mask)) return Fail(ERROR_INVALID_PARAMETER);
      mask_ = mask;
      // Events already latched survive if the new mask still includes them.
      events_ &= mask_;
      // Releases a thread waiting on the old mask, even when the new mask has the same value.
      ++maskChanges_;
      wakers_.WakeAll();
      return TRUE;
    }
    case IOCTL_SERIAL_WAIT_ON_MASK: {
      // Checked before the wait, since WaitOnMask uses the events up and a late failure would lose
      // them.
      if (out == nullptr || outSize < sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
      DWORD events = 0;
      if (!WaitOnMask(lock, session, &events)) return FALSE;
      return WriteOut(out, outSize, returned, events) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    }
    case IOCTL_SERIAL_GET_COMMSTATUS: {
      SERIAL_DEV_STATUS status;
      status.Errors = errors_;
      status.ComStat.cbInQue = static_cast<DWORD>(rx_.size());
      status.ComStat.cbOutQue = 0;
      if (!WriteOut(out, outSize, returned, status)) return Fail(ERROR_INVALID_PARAMETER);
      // Errors are cleared by being read, so only after they have been copied out.
      errors_ = 0;
      return TRUE;
    }
    case IOCTL_SERIAL_GET_MODEMSTATUS:
      return WriteOut(out, outSize, returned, backend_->ModemStatus()) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    case IOCTL_SERIAL_SET_TIMEOUTS: {
      COMMTIMEOUTS t;
      if (!ReadIn(in, inSize, t)) return Fail(ERROR_INVALID_PARAMETER);
      timeouts_ = t;
      return TRUE;
    }
    case IOCTL_SERIAL_GET_TIMEOUTS:
      return WriteOut(out, outSize, returned, timeouts_) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    case IOCTL_SERIAL_PURGE: {
      DWORD flags = 0;
      if (!ReadIn(in, inSize, flags)) return Fail(ERROR_INVALID_PARAMETER);
      if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
      if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) {
        // Both places must be emptied: under flow control the backend holds the bytes that did not
        // fit in rx_.
        rx_.clear();
        backend_->PurgeReceive();
      }
      if (flags & (PURGE_TXCLEAR | PURGE_TXABORT)) {
        backend_->PurgeTransmit();
        ++txPurges_;  // pending writes end
        wakers_.WakeAll();
      }
      return TRUE;
    }
    case IOCTL_SERIAL_SET_QUEUE_SIZE: {
      SERIAL_QUEUE_SIZES q;
      if (!ReadIn(in, inSize, q) || q.cbInQueue == 0) return Fail(ERROR_INVALID_PARAMETER);
      // A size below what is already queued discards nothing; rx_ just accepts no more until reads
      // bring it under the new limit.
      inQueue_ = q.cbInQueue;
      outQueue_ = q.cbOutQueue;
      return TRUE;
    }
    case IOCTL_SERIAL_IMMEDIATE_CHAR: {
      uint8_t c = 0;
      if (!ReadIn(in, inSize, c)) return Fail(ERROR_INVALID_PARAMETER);
      // Unlike Write, this does not wait for the byte to go out.
      backend_->Transmit({&c, 1}, Now());
      return TRUE;
    }
    case IOCTL_SERIAL_GET_DCB:
      return WriteOut(out, outSize, returned, dcb_) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    case IOCTL_SERIAL_SET_DCB: {
      DCB d;
      if (!ReadIn(in, inSize, d) || !ValidDcb(d)) return Fail(ERROR_INVALID_PARAMETER);
      // Kept for the way back: if the backend refuses the new settings, the old ones are restored
      // and applied again, and GET_DCB goes on reporting them.
      DCB old = dcb_;
      dcb_ = d;
      dcb_.DCBlength = sizeof(DCB);
      // Choosing handshake hands the line back to the DCB, so an earlier Escape level no longer
      // counts.
      dtrOverride_ = dtrOverride_ && dcb_.fDtrControl != DTR_CONTROL_HANDSHAKE;
      rtsOverride_ = rtsOverride_ && dcb_.fRtsControl != RTS_CONTROL_HANDSHAKE;
      if (!ApplyLineLocked()) {
        dcb_ = old;
        ApplyLineLocked();
        return Fail(ERROR_INVALID_PARAMETER);
      }
      return TRUE;
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

}  // namespace ce::serial
