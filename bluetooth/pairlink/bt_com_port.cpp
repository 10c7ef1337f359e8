/*
 * Opens, reads and writes the serial port that BtComPort shares within the process, and gathers
 * outgoing bytes in a transmit buffer. The Append methods fill the buffer; SendBuffer writes it in
 * one call and empties it. The handle is atomic, so a Close on one thread is noticed by ReadByte
 * on another, but the buffer and its length are plain members and belong to one sending thread at
 * a time.
 */
#include "bluetooth/pairlink/bt_com_port.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/sim/process_local.h"

namespace {
const ce::sim::ProcessLocal<CBtComPort> kPort;
}

CBtComPort& BtComPort() { return kPort.Get(); }

bool CBtComPort::Open() {
  ce::HANDLE h = ce::CreateFile(u"COM2:", ce::GENERIC_READ | ce::GENERIC_WRITE,
                                ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  // Held by someone else (the dialer during a dial): the caller decides; no box stops the thread.
  if (h == nullptr || h == ce::INVALID_HANDLE_VALUE) return false;
  ce::DCB dcb;
  // The current state is read first so that settings not assigned below keep the driver's values.
  ce::GetCommState(h, &dcb);
  dcb.BaudRate = ce::CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = ce::NOPARITY;
  dcb.StopBits = ce::ONESTOPBIT;
  dcb.fRtsControl = ce::RTS_CONTROL_HANDSHAKE;  // a full receive queue holds the module
  ce::SetCommState(h, &dcb);
  ce::COMMTIMEOUTS t;
  t.ReadIntervalTimeout = 0;
  t.ReadTotalTimeoutMultiplier = 0;
  // A read returns after at most a second even without data, which lets ReadByte look at its stop
  // flags again.
  t.ReadTotalTimeoutConstant = 1000;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 200;
  ce::SetCommTimeouts(h, &t);
  ce::SetupComm(h, 16000, 1024);
  ce::PurgeComm(h, ce::PURGE_TXABORT | ce::PURGE_RXABORT | ce::PURGE_TXCLEAR | ce::PURGE_RXCLEAR);
  // Published only after setup, so other threads never use a half-configured port.
  handle_ = h.value;
  return true;
}

bool CBtComPort::IsOpen() const {
  const uint32_t h = handle_;
  return h != 0 && h != ce::INVALID_HANDLE_VALUE.value;
}

void CBtComPort::Close() {
  // The exchange hands the handle to one caller only, so two simultaneous calls cannot close it
  // twice.
  const uint32_t h = handle_.exchange(0);
  if (h != 0) ce::CloseHandle(ce::HANDLE{h});
}

bool CBtComPort::ReadByte(uint8_t* byte, const std::atomic<bool>& quit) {
  while (!stop && !quit) {
    const uint32_t h = handle_;
    if (h == 0) return false;
    ce::DWORD got = 0;
    if (!ce::ReadFile(ce::HANDLE{h}, byte, 1, &got, nullptr)) {
      ce::Sleep(100);  // a failing port is retried without spinning
      continue;
    }
    if (got == 1) return true;
  }
  return false;
}

bool CBtComPort::Write(const void* bytes, uint32_t count) {
  const uint32_t h = handle_;
  if (h == 0) return false;
  ce::DWORD written = 0;
  return ce::WriteFile(ce::HANDLE{h}, bytes, count, &written, nullptr) != 0;
}

// Takes all bytes or none; the buffer holds at most 511.
bool CBtComPort::AppendText(const uint8_t* bytes, uint32_t count) {
  if (txLength_ + count > kTxBufferSize - 1) return false;
  for (uint32_t i = 0; i < count; ++i) tx_[txLength_++] = bytes[i];
  return true;
}

bool CBtComPort::AppendUtf16BigEndian(const char16_t* units, uint32_t count) {
  // Each unit takes two bytes: with 10 bytes waiting, 250 units fit (510), while 251 would make
  // 512 and are refused.
  if (txLength_ + 2 * count >= kTxBufferSize) return false;
  for (uint32_t i = 0; i < count; ++i) {
    tx_[txLength_++] = static_cast<uint8_t>(units[i] >> 8);
    tx_[txLength_++] = static_cast<uint8_t>(units[i] & 0xFF);
  }
  return true;
}

bool CBtComPort::SendBuffer() {
  const bool ok = Write(tx_, txLength_);
  // Emptied even after a failed write, so old bytes do not lead the next message.
  txLength_ = 0;
  return ok;
}

void CBtComPort::Purge() {
  const uint32_t h = handle_;
  if (h != 0) ce::PurgeComm(ce::HANDLE{h}, ce::PURGE_TXCLEAR | ce::PURGE_RXCLEAR);
}
