// The serial port to the Bluetooth module ("COM2:") and its transmit buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/types.h"

class CBtComPort {
 public:
  static constexpr uint32_t kTxBufferSize = 512;

  bool Open();
  bool IsOpen() const;
  void Close();
  // One byte; waits in 1000 ms read attempts. False as soon as the stop flag or `quit` is set.
  bool ReadByte(uint8_t* byte, const std::atomic<bool>& quit);
  bool Write(const void* bytes, uint32_t count);
  bool AppendText(const uint8_t* bytes, uint32_t count);
  bool AppendUtf16BigEndian(const char16_t* units, uint32_t count);
  bool SendBuffer();
  void ClearTxBuffer() { txLength_ = 0; }
  void Purge();
  uint32_t TxLength() const { return txLength_; }
  const uint8_t* TxBuffer() const { return tx_; }

  std::atomic<bool> stop{false};  // pauses the receive thread (file-transfer cancel)

 private:
  uint32_t txLength_ = 0;
  uint8_t tx_[kTxBufferSize] = {};
  std::atomic<uint32_t> handle_{0};
};

// The library's one port object (per process).
CBtComPort& BtComPort();
