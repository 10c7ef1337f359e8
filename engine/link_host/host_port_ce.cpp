// The baseband port's write path and line settings on the platform's serial ports.
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "engine/link_host/host_services_ce.h"

namespace {

int WritePort(void* user, const uint8_t* bytes, uint32_t n, uint32_t* written) {
  auto* host = static_cast<HostServices*>(user);
  *written = 0;
  // Both the invalid and the null handle count as no port, and the caller then sees -1 with zero
  // bytes written.
  if (host->dsp_port == ce::INVALID_HANDLE_VALUE || host->dsp_port == ce::HANDLE{}) return -1;
  ce::DWORD done = 0;
  if (!ce::WriteFile(host->dsp_port, bytes, n, &done, nullptr)) return -1;
  *written = done;
  return 0;
}

int SetLine(void* user, uint32_t baud, int flow) {
  auto* host = static_cast<HostServices*>(user);
  ce::DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // The current settings are read first so that the fields not set below keep the driver's values.
  if (!ce::GetCommState(host->dsp_port, &dcb)) return -1;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = ce::NOPARITY;
  dcb.StopBits = ce::ONESTOPBIT;
  dcb.fOutxCtsFlow = flow != 0 ? 1 : 0;
  // Without flow control RTS is simply held on; with it, the driver toggles the line.
  dcb.fRtsControl = flow != 0 ? ce::RTS_CONTROL_HANDSHAKE : ce::RTS_CONTROL_ENABLE;
  return ce::SetCommState(host->dsp_port, &dcb) ? 0 : -1;
}

}  // namespace

DspHostIo Host_Dsp_Io(HostServices* host) {
  DspHostIo io;
  // The port and queue callbacks cast this pointer back to HostServices, so host must outlive the
  // returned record.
  io.user = host;
  io.write_port = WritePort;
  io.set_line = SetLine;
  io.sleep_ms = [](void*, uint32_t ms) { ce::Sleep(ms); };
  io.lock_queue = [](void* u) { Host_Lock_Mutex(static_cast<HostServices*>(u), kHostMutexBinQ); };
  io.unlock_queue = [](void* u) { Host_Unlock_Mutex(static_cast<HostServices*>(u), kHostMutexBinQ); };
  io.tick_ms = [](void*) -> uint32_t { return ce::GetTickCount(); };
  return io;
}
