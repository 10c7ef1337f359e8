#include "drivers/serialshim/serialshim.h"

#include <cstdint>

#include "ce/devices.h"
#include "ce/sim/catalogue.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/sim/process_local.h"
#include "drivers/serialshim/vcom_block.h"
#include "drivers/serialshim/vcom_ioctl.h"
#include "drivers/serialshim/vcom_ring.h"
#include "drivers/serialshim/vcom_sentences.h"
#include "drivers/serialshim/vcom_timeouts.h"

static_assert(kVcomIoctlGetWaitMask == ce::IOCTL_SERIAL_GET_WAIT_MASK);
static_assert(kVcomIoctlSetWaitMask == ce::IOCTL_SERIAL_SET_WAIT_MASK);
static_assert(kVcomIoctlWaitOnMask == ce::IOCTL_SERIAL_WAIT_ON_MASK);
static_assert(kVcomIoctlSetTimeouts == ce::IOCTL_SERIAL_SET_TIMEOUTS);
static_assert(kVcomIoctlGetTimeouts == ce::IOCTL_SERIAL_GET_TIMEOUTS);
static_assert(kVcomEvRxChar == ce::EV_RXCHAR);
static_assert(kVcomNoLimit == ce::INFINITE && kVcomNoLimit == ce::MAXDWORD);
static_assert(kVcomErrorInvalidParameter == ce::ERROR_INVALID_PARAMETER);

namespace {

// This process's load of the driver: its handles to the named objects and its view of the block.
struct VcomProcess {
  ce::HINSTANCE module;
  ce::HANDLE mutex;       // "vcom_mtx"
  ce::HANDLE mapping;     // "vcom_cb"
  uint8_t* block;         // the mapped view, null when not mapped
  ce::HANDLE event;       // "vcom_event": comm events for the client
  ce::HANDLE read_event;  // "vcom_read_event": data written by the engine
  uint32_t instances;     // instances this process holds
};

ce::sim::ProcessLocal<VcomProcess> g_vcom;

constexpr const char16_t* kMutexName = u"vcom_mtx";
constexpr const char16_t* kBlockName = u"vcom_cb";
constexpr const char16_t* kEventName = u"vcom_event";
constexpr const char16_t* kReadEventName = u"vcom_read_event";

// The block lock. Waits and hardware calls are made without it, except where noted.
void Vcom_Lock(const VcomProcess& p) { ce::WaitForSingleObject(p.mutex, ce::INFINITE); }
void Vcom_Unlock(const VcomProcess& p) { ce::ReleaseMutex(p.mutex); }

bool Vcom_Valid_Instance(ce::DWORD n) { return n >= 1 && n <= kVcomInstanceMax; }

void Vcom_Platform_Control(ce::DWORD code, ce::DWORD value) {
  ce::KernelIoControl(code, &value, sizeof value, nullptr, 0, nullptr);
}

void Vcom_Close_Handle(ce::HANDLE* h) {
  if (*h) ce::CloseHandle(*h);
  *h = ce::HANDLE{};
}

// Writes a "$PNVQ" command, framed, as instance n.
void Vcom_Inject_Command(ce::DWORD n, const char* body) {
  char sentence[32];
  size_t len = Vcom_Frame_Sentence(body, sentence, sizeof sentence);
  if (len > 0) COM_Write(n, sentence, static_cast<ce::DWORD>(len));
}

// Maps "vcom_cb" into this process and sets it up when it is the first map of the system.
bool Vcom_Map_Block(VcomProcess& p) {
  p.mapping = ce::CreateFileMapping(ce::INVALID_HANDLE_VALUE, nullptr, ce::PAGE_READWRITE, 0,
                                    static_cast<ce::DWORD>(kVcbSize), kBlockName);
  if (!p.mapping) return false;
  p.block = static_cast<uint8_t*>(ce::MapViewOfFile(p.mapping, ce::FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (p.block == nullptr) {
    Vcom_Close_Handle(&p.mapping);
    return false;
  }
  Vcom_Lock(p);
  if (Vcb_Get(p.block, kVcbInitialised) == 0) Vcb_Setup(p.block);
  Vcom_Unlock(p);
  return true;
}

// Client side of WAIT_ON_MASK: waits until a raised comm event is in the wait mask, or the
// mask is 0. Returns the events that ended the wait.
uint32_t Vcom_Wait_On_Mask(const VcomProcess& p) {
  Vcom_Lock(p);
  uint32_t mask = 0;
  uint32_t bits = 0;
  for (;;) {
    ce::ResetEvent(p.event);
    bits = Vcb_Get(p.block, kVcbEventBits);
    Vcb_Put(p.block, kVcbEventBits, 0);
    mask = Vcb_Get(p.block, kVcbWaitMask);
    if ((bits & mask) != 0 || mask == 0) break;
    Vcom_Unlock(p);
    ce::WaitForSingleObject(p.event, ce::INFINITE);
    Vcom_Lock(p);
  }
  Vcom_Unlock(p);
  return mask & bits;
}

}  // namespace

ce::BOOL Serialshim_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID /*reserved*/) {
  if (reason == ce::DLL_PROCESS_ATTACH) g_vcom->module = module;
  return ce::TRUE;
}

ce::DWORD COM_Init(ce::DWORD /*context*/) {
  VcomProcess& p = *g_vcom;
  if (!p.mutex) {
    p.mutex = ce::CreateMutex(nullptr, ce::FALSE, kMutexName);
    if (!p.mutex) return 0;
  }
  if (p.block == nullptr && !Vcom_Map_Block(p)) return 0;

  Vcom_Lock(p);
  ce::DWORD result = 0;
  uint32_t count = Vcb_Get(p.block, kVcbInstanceCount);
  if (count < kVcomInstanceMax) {
    uint32_t n = count + 1;
    Vcb_Put(p.block, kVcbInstanceCount, n);
    if (Vcb_Get_State(p.block, n) == kVcomFree) {
      Vcb_Set_State(p.block, n, kVcomInitialised);
      if (!p.event) p.event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventName);
      if (!p.read_event) p.read_event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kReadEventName);
      ++p.instances;
      result = n;
    }
  }
  Vcom_Unlock(p);
  return result;
}

ce::BOOL COM_Deinit(ce::DWORD /*deviceContext*/) {
  VcomProcess& p = *g_vcom;
  if (p.block == nullptr) return ce::FALSE;
  Vcom_Lock(p);
  // Always the last instance handed out.
  uint32_t n = Vcb_Get(p.block, kVcbInstanceCount);
  if (!Vcom_Valid_Instance(n) || Vcb_Get_State(p.block, n) != kVcomInitialised) {
    Vcom_Unlock(p);
    return ce::FALSE;
  }
  Vcb_Set_State(p.block, n, kVcomFree);
  Vcb_Put(p.block, kVcbInstanceCount, n - 1);
  if (p.instances > 0) --p.instances;
  if (p.instances > 0) {
    // Another instance of this process still uses the handles and the view.
    Vcom_Unlock(p);
    return ce::TRUE;
  }
  Vcom_Close_Handle(&p.event);
  Vcom_Close_Handle(&p.read_event);
  ce::UnmapViewOfFile(p.block);
  p.block = nullptr;
  Vcom_Close_Handle(&p.mapping);
  Vcom_Unlock(p);
  Vcom_Close_Handle(&p.mutex);
  return ce::TRUE;
}

ce::DWORD COM_Open(ce::DWORD n, ce::DWORD /*access*/, ce::DWORD /*shareMode*/) {
  VcomProcess& p = *g_vcom;
  if (!Vcom_Valid_Instance(n) || p.block == nullptr) return 0;
  Vcom_Lock(p);
  if (Vcb_Get_State(p.block, n) != kVcomInitialised) {
    Vcom_Unlock(p);
    return 0;
  }
  Vcb_Set_State(p.block, n, kVcomOpen);
  uint32_t ring = 0;
  if (Vcb_Read_Ring(p.block, n, &ring)) Ring_Empty(p.block, ring);
  Vcom_Unlock(p);

  if (n != kVcomInstanceEngine) {
    Vcom_Platform_Control(kVcomCtlClientPort, 1);
    // The no-fix set lands in the ring the client reads, when the engine instance is open.
    COM_Write(kVcomInstanceEngine, kVcomCannedNoFix, static_cast<ce::DWORD>(kVcomCannedNoFixLen));
    // Tells the engine to wake the baseband.
    Vcom_Inject_Command(n, kVcomCmdWakeBody);
  }
  return n;
}

ce::BOOL COM_Close(ce::DWORD n) {
  VcomProcess& p = *g_vcom;
  if (!Vcom_Valid_Instance(n) || p.block == nullptr) return ce::FALSE;
  if (n != kVcomInstanceEngine) Vcom_Platform_Control(kVcomCtlClientPort, 0);
  Vcom_Lock(p);
  ce::BOOL result = ce::FALSE;
  if (Vcb_Get_State(p.block, n) == kVcomOpen) {
    Vcb_Set_State(p.block, n, kVcomInitialised);
    result = ce::TRUE;
  }
  Vcom_Unlock(p);
  return result;
}

ce::DWORD COM_Write(ce::DWORD n, ce::LPCVOID data, ce::DWORD count) {
  VcomProcess& p = *g_vcom;
  if (!Vcom_Valid_Instance(n) || p.block == nullptr || data == nullptr || count == 0) return 0;
  Vcom_Lock(p);
  uint32_t ring = 0;
  if (Vcb_Get_State(p.block, n) != kVcomOpen || !Vcb_Write_Ring(p.block, n, &ring)) {
    Vcom_Unlock(p);
    return 0;
  }
  // No fullness test: a slow client loses old data rather than blocking the engine.
  Ring_Write(p.block, ring, static_cast<const uint8_t*>(data), count);
  bool raise_rx_char = false;
  if (n == kVcomInstanceEngine && (Vcb_Get(p.block, kVcbWaitMask) & kVcomEvRxChar) != 0) {
    Vcb_Put(p.block, kVcbEventBits, Vcb_Get(p.block, kVcbEventBits) | kVcomEvRxChar);
    raise_rx_char = true;
  }
  Vcom_Unlock(p);
  if (n == kVcomInstanceEngine) {
    ce::SetEvent(p.read_event);
    if (raise_rx_char) ce::SetEvent(p.event);
  }
  return count;
}

ce::DWORD COM_Read(ce::DWORD n, ce::LPVOID buffer, ce::DWORD count) {
  VcomProcess& p = *g_vcom;
  if (!Vcom_Valid_Instance(n) || p.block == nullptr || buffer == nullptr || count == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);

  Vcom_Lock(p);
  uint32_t ring = 0;
  uint32_t timeouts[5];
  bool readable = Vcb_Get_State(p.block, n) == kVcomOpen && Vcb_Read_Ring(p.block, n, &ring);
  Vcb_Get_Timeouts(p.block, timeouts);
  Vcom_Unlock(p);
  if (!readable) return 0;

  // The engine never waits.
  if (n == kVcomInstanceEngine) {
    Vcom_Lock(p);
    size_t got = Ring_Read(p.block, ring, out, count);
    Vcom_Unlock(p);
    return static_cast<ce::DWORD>(got);
  }

  VcomReadTimer timer = Vcom_Read_Timer_Start(timeouts, count);
  ce::DWORD got = 0;
  while (got < count) {
    Vcom_Lock(p);
    size_t taken = Ring_Read(p.block, ring, out + got, count - got);
    Vcom_Unlock(p);
    if (taken > 0) {
      got += static_cast<ce::DWORD>(taken);
      continue;
    }
    uint32_t wait_ms = 0;
    if (!Vcom_Read_Should_Wait(timer, got, &wait_ms)) break;
    ce::DWORD start = ce::GetTickCount();
    ce::DWORD result = ce::WaitForSingleObject(p.read_event, wait_ms);
    Vcom_Read_Timer_Add(&timer, ce::GetTickCount() - start);
    if (result != ce::WAIT_OBJECT_0) break;  // timed out (or no event): the read ends
  }
  return got;
}

ce::DWORD COM_Seek(ce::DWORD /*openContext*/, ce::LONG /*amount*/, ce::DWORD /*moveMethod*/) { return 0; }

ce::BOOL COM_IOControl(ce::DWORD /*openContext*/, ce::DWORD code, ce::BYTE* in, ce::DWORD inLength, ce::BYTE* out,
                       ce::DWORD outLength, ce::DWORD* actualOut) {
  VcomProcess& p = *g_vcom;
  const VcomIoctlArgs args{in, inLength, out, outLength, actualOut};
  if (!Vcom_Ioctl_Args_Ok(code, args)) {
    ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
    return ce::FALSE;
  }
  switch (code) {
    case kVcomIoctlGetWaitMask:
    case kVcomIoctlSetWaitMask:
    case kVcomIoctlWaitOnMask:
    case kVcomIoctlSetTimeouts:
    case kVcomIoctlGetTimeouts:
      if (p.block == nullptr) {
        ce::SetLastError(ce::ERROR_INVALID_HANDLE);
        return ce::FALSE;
      }
      break;
    default:
      return ce::TRUE;  // other codes succeed without effect
  }

  switch (code) {
    case kVcomIoctlGetWaitMask: {
      Vcom_Lock(p);
      uint32_t mask = Vcb_Get(p.block, kVcbWaitMask);
      Vcom_Unlock(p);
      Vcb_Put(out, 0, mask);
      *actualOut = 4;
      break;
    }
    case kVcomIoctlSetWaitMask:
      Vcom_Lock(p);
      Vcb_Put(p.block, kVcbWaitMask, Vcb_Get(in, 0));
      Vcom_Unlock(p);
      ce::SetEvent(p.event);  // wakes a pending WAIT_ON_MASK
      break;
    case kVcomIoctlWaitOnMask: {
      uint32_t events = Vcom_Wait_On_Mask(p);
      Vcb_Put(out, 0, events);
      if (actualOut != nullptr) *actualOut = 4;
      break;
    }
    case kVcomIoctlSetTimeouts: {
      uint32_t t[5];
      for (size_t i = 0; i < 5; ++i) t[i] = Vcb_Get(in, 4 * i);
      Vcom_Lock(p);
      Vcb_Set_Timeouts(p.block, t);
      Vcom_Unlock(p);
      break;
    }
    case kVcomIoctlGetTimeouts: {
      uint32_t t[5];
      Vcom_Lock(p);
      Vcb_Get_Timeouts(p.block, t);
      Vcom_Unlock(p);
      for (size_t i = 0; i < 5; ++i) Vcb_Put(out, 4 * i, t[i]);
      *actualOut = 20;
      break;
    }
    default:
      break;
  }
  return ce::TRUE;
}

void COM_PowerDown(ce::DWORD /*deviceContext*/) { Vcom_Platform_Control(kVcomCtlGpsPower, 0); }

void COM_PowerUp(ce::DWORD /*deviceContext*/) {
  Vcom_Platform_Control(kVcomCtlGpsReset, 1);
  Vcom_Platform_Control(kVcomCtlGpsPower, 1);
  VcomProcess& p = *g_vcom;
  if (p.block == nullptr) return;
  // Tells the engine to restart. Held across the write (the mutex is re-entrant), so that a
  // closed client instance is open only for this write.
  Vcom_Lock(p);
  if (Vcb_Get_State(p.block, kVcomInstanceClient) == kVcomInitialised) {
    Vcb_Set_State(p.block, kVcomInstanceClient, kVcomOpen);
    Vcom_Inject_Command(kVcomInstanceClient, kVcomCmdRestartBody);
    Vcb_Set_State(p.block, kVcomInstanceClient, kVcomInitialised);
  } else {
    Vcom_Inject_Command(kVcomInstanceClient, kVcomCmdRestartBody);
  }
  Vcom_Unlock(p);
}
