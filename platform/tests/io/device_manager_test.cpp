/*
 * Checks that a stream driver described in the registry can be activated, opened by name from
 * other processes, powered up and deactivated, and that it runs in a process of its own. The test
 * driver keeps counters per process and returns them as text from its read function, so a caller
 * can see state that lives elsewhere and compare it with its own copy. Each driver test installs
 * the module, writes the registry key, activates it and only then opens the COM name; that order
 * is needed. The last test is separate and covers the hardware state that KernelIoControl records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/hardware.h"
#include "ce/sim/process_local.h"
#include "platform/tests/io/io_test_support.h"

namespace {

// A test stream driver with per-process module state.
struct DriverGlobals {
  int inits = 0;
  int opens = 0;
  int closes = 0;
  int powerUps = 0;
  // Collects the written bytes in order; COM_Read returns them in its report.
  std::string written;
};
// Each process sees its own copy, so reading g_driver in a test body shows the state of the
// process that body runs in, not that of the activated driver.
ce::sim::ProcessLocal<DriverGlobals> g_driver;

// Returns the new count, so the first call in a process gives 1, and a result of 0, which means
// failure for a stream driver, does not occur.
ce::DWORD COM_Init(ce::DWORD) { return static_cast<ce::DWORD>(++g_driver->inits); }
ce::BOOL COM_Deinit(ce::DWORD) { return ce::TRUE; }
// The result is the open context that later calls receive. The added 0x50 keeps it from being 0
// for small contexts, since 0 would mean a failed open.
ce::DWORD COM_Open(ce::DWORD context, ce::DWORD, ce::DWORD) {
  ++g_driver->opens;
  return 0x50 + context;
}
ce::BOOL COM_Close(ce::DWORD) {
  ++g_driver->closes;
  return ce::TRUE;
}
// Reports the state of the process the driver runs in. The tests search for pieces of this text,
// one of them spanning two fields ("inits=1 written=hello"), so the order and spacing of the
// fields matter.
ce::DWORD COM_Read(ce::DWORD open, ce::LPVOID buffer, ce::DWORD count) {
  std::string s = "pid=" + std::to_string(ce::GetCurrentProcessId()) + " open=" + std::to_string(open) +
                  " inits=" + std::to_string(g_driver->inits) + " written=" + g_driver->written +
                  " powerups=" + std::to_string(g_driver->powerUps) + " closes=" + std::to_string(g_driver->closes);
  // Cuts the report to the caller's buffer. No terminator is copied, so the caller must use the
  // returned length.
  ce::DWORD n = std::min<ce::DWORD>(count, static_cast<ce::DWORD>(s.size()));
  std::memcpy(buffer, s.data(), n);
  return n;
}
ce::DWORD COM_Write(ce::DWORD, ce::LPCVOID data, ce::DWORD count) {
  g_driver->written.append(static_cast<const char*>(data), count);
  return count;
}
ce::DWORD COM_Seek(ce::DWORD, ce::LONG, ce::DWORD) { return 0; }
// Echoes the control code as four output bytes, which shows that the code and the output buffer
// both reach the driver. With less room it fails and sets an error that the caller must see in its
// own process.
ce::BOOL COM_IOControl(ce::DWORD, ce::DWORD code, ce::BYTE*, ce::DWORD, ce::BYTE* out, ce::DWORD outLength,
                       ce::DWORD* actual) {
  if (out == nullptr || outLength < 4) {
    ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
    return ce::FALSE;
  }
  std::memcpy(out, &code, 4);
  *actual = 4;
  return ce::TRUE;
}
void COM_PowerUp(ce::DWORD) { ++g_driver->powerUps; }
void COM_PowerDown(ce::DWORD) {}

// The second member is the entry point, and this driver has none. The exported names carry the
// prefix COM, which must match the Prefix value in the registry key.
ce::sim::ModuleSpec TestDriver() {
  return {"Testport.dll",
          nullptr,
          {CE_EXPORT(COM_Init), CE_EXPORT(COM_Deinit), CE_EXPORT(COM_Open), CE_EXPORT(COM_Close), CE_EXPORT(COM_Read),
           CE_EXPORT(COM_Write), CE_EXPORT(COM_Seek), CE_EXPORT(COM_IOControl), CE_EXPORT(COM_PowerUp),
           CE_EXPORT(COM_PowerDown)}};
}

// Prefix and index form the device name: "COM" and 5 give "COM5:". A second call opens the same
// key and overwrites its values, which the failure test uses to exchange the library.
void WriteDriverKey(const char16_t* dll, ce::DWORD index) {
  ce::HKEY key;
  ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\TESTPORT", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ce::ERROR_SUCCESS);
  auto sz = [&](const char16_t* name, std::u16string v) {
    // The size is in bytes and includes the terminator: "COM" takes (3 + 1) * 2 = 8.
    ce::RegSetValueEx(key, name, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(v.c_str()),
                      static_cast<ce::DWORD>((v.size() + 1) * 2));
  };
  sz(u"Dll", dll);
  sz(u"Prefix", u"COM");
  sz(u"FriendlyName", u"Test port");
  ce::RegSetValueEx(key, u"Index", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&index), 4);
  ce::RegCloseKey(key);
}

// Does a single read, so it returns at most 256 bytes. The length comes from the read itself, as
// the data has no terminator.
std::string ReadAll(ce::HANDLE h) {
  char buffer[256] = {};
  ce::DWORD got = 0;
  EXPECT_TRUE(ce::ReadFile(h, buffer, sizeof(buffer), &got, nullptr));
  return std::string(buffer, got);
}

// Three instances of the state are in play: the engine's from its own LoadLibrary, the client's
// untouched one, and that of the process where the activated driver runs.
TEST(DeviceManager, DriverActivatedFromTheRegistryIsOpenedFromAnotherProcessAsItsOwnInstance) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Apps\\Gps\\Testport.dll", TestDriver()));
  auto engine = device->NewProcess(u"engine");
  // Sets the folder against which the engine's ".\\" path resolves; the module is installed only
  // there.
  ce::sim::SetProgramPath(*engine, u"\\Apps\\Gps\\Engine.exe");
  auto client = device->NewProcess(u"client");
  ce::HANDLE active;
  engine->Run([&] {
    // The engine's own load of the driver: instance 1 in its process.
    ce::HMODULE m = ce::LoadLibrary(u".\\Testport.dll");
    ASSERT_TRUE(m);
    auto init = reinterpret_cast<ce::StreamInitFn>(ce::GetProcAddress(m, "COM_Init"));
    EXPECT_EQ(init(0), 1u);
    WriteDriverKey(u".\\Testport.dll", 5);
    active = ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr);
    ASSERT_TRUE(active);
    EXPECT_EQ(g_driver->inits, 1);  // the device manager's load did not touch the engine's state
  });
  client->Run([&] {
    ce::HANDLE h =
        ce::CreateFile(u"COM5:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, ce::INVALID_HANDLE_VALUE);
    ASSERT_TRUE(h);
    ce::DWORD written = 0;
    EXPECT_TRUE(ce::WriteFile(h, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // The report starts with the driver's process id. The searches below include the space after
    // the number, so that id 1 does not match the start of 12.
    std::string state = ReadAll(h);
    // The driver ran in neither the client's nor the engine's process.
    EXPECT_EQ(state.find("pid=" + std::to_string(ce::GetCurrentProcessId()) + " "), std::string::npos) << state;
    EXPECT_EQ(state.find("pid=" + std::to_string(engine->Id()) + " "), std::string::npos) << state;
    // One init, although the engine also called COM_Init: the activated driver has a count of its
    // own.
    EXPECT_NE(state.find("inits=1 written=hello"), std::string::npos) << state;
    ce::DWORD code = 0;
    ce::DWORD returned = 0;
    EXPECT_TRUE(ce::DeviceIoControl(h, 0x001B0040, nullptr, 0, &code, 4, &returned, nullptr));
    EXPECT_EQ(code, 0x001B0040u);
    EXPECT_EQ(returned, 4u);
    // The driver refuses the missing output buffer, and its error code must arrive as the client's
    // last error.
    EXPECT_FALSE(ce::DeviceIoControl(h, 0x001B0040, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ce::CloseHandle(h));
    EXPECT_EQ(g_driver->inits, 0);  // the client never loaded the driver itself
  });
  engine->Run([&] {
    EXPECT_EQ(g_driver->written, "");  // the engine's instance saw none of the client's bytes
    // The active key names the device.
    ce::HKEY key;
    EXPECT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\01", 0, 0, &key), ce::ERROR_SUCCESS);
    ce::RegCloseKey(key);
    EXPECT_TRUE(ce::DeactivateDevice(active));
    // Deactivation must remove the active key as well as the device name, which the client tries
    // next.
    EXPECT_NE(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\01", 0, 0, &key), ce::ERROR_SUCCESS);
  });
  client->Run([&] {
    ce::HANDLE h = ce::CreateFile(u"COM5:", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    // Accepts either form of a failed open, the invalid handle value or a null handle.
    EXPECT_TRUE(h == ce::INVALID_HANDLE_VALUE || !h);
  });
}

// The steps share one device and build on each other: no key, then a key naming a library that
// does not exist, then a working key, then a second activation of the same key.
TEST(DeviceManager, ActivationFailures) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Windows\\Testport.dll", TestDriver()));
  auto p = device->NewProcess(u"p");
  p->Run([&] {
    EXPECT_FALSE(ce::ActivateDeviceEx(u"Drivers\\Missing", nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
    WriteDriverKey(u"\\Windows\\NoSuch.dll", 6);
    EXPECT_FALSE(ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_MOD_NOT_FOUND);
    WriteDriverKey(u"\\Windows\\Testport.dll", 6);
    ce::HANDLE first = ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr);
    EXPECT_TRUE(first);
    // The name COM6: is taken while the first activation lasts.
    EXPECT_FALSE(ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DEVICE_IN_USE);
    EXPECT_TRUE(ce::DeactivateDevice(first));
    // The first call ended the activation, so its handle no longer counts.
    EXPECT_FALSE(ce::DeactivateDevice(first));
  });
}

TEST(DeviceManager, PowerEventsReachTheDriverInTheManagersProcess) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Windows\\Testport.dll", TestDriver()));
  auto p = device->NewProcess(u"p");
  p->Run([&] {
    WriteDriverKey(u"\\Windows\\Testport.dll", 7);
    ASSERT_TRUE(ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr));
  });
  // Runs from the host side, outside any process, after activation, so that there is a driver to
  // notify.
  ce::sim::SimulatePowerUp(*device);
  EXPECT_EQ(ce::sim::ActiveDeviceNames(*device), std::vector<std::string>{"COM7:"});
  p->Run([&] {
    ce::HANDLE h = ce::CreateFile(u"COM7:", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    std::string state = ReadAll(h);
    EXPECT_NE(state.find("inits=1"), std::string::npos) << state;
    EXPECT_NE(state.find("powerups=1"), std::string::npos) << state;
    ce::CloseHandle(h);
    // The event reached the activated driver only; the copy in p stays at 0.
    EXPECT_EQ(g_driver->powerUps, 0);
  });
}

TEST(DeviceManager, HandlesLeftOpenAreClosedInTheDriverWhenTheProcessEnds) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Windows\\Testport.dll", TestDriver()));
  auto p = device->NewProcess(u"p");
  p->Run([&] {
    WriteDriverKey(u"\\Windows\\Testport.dll", 5);
    ASSERT_TRUE(ce::ActivateDeviceEx(u"Drivers\\TESTPORT", nullptr, 0, nullptr));
  });
  auto leaver = device->StartProcess(u"leaver", [] {
    ce::HANDLE h = ce::CreateFile(u"COM5:", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    return h ? 0u : 1u;  // ends with the handle still open
  });
  // The exit must come first, because the end of the process is what closes the handle.
  EXPECT_EQ(leaver->WaitForExit(), 0u);
  p->Run([&] {
    ce::HANDLE h = ce::CreateFile(u"COM5:", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    std::string state = ReadAll(h);
    // The handle used for this read is still open, so the one close counted belongs to the process
    // that ended.
    EXPECT_NE(state.find("closes=1"), std::string::npos) << state;
    ce::CloseHandle(h);
  });
}

TEST(KernelIoControl, RecordsHardwareState) {
  ce::test::TempDevice device;
  auto p = device->NewProcess(u"p");
  struct Case {
    ce::DWORD code;
    ce::DWORD value;
    bool ok;
  };
  // The unknown code stands last so that its error is still the last one when the loop ends.
  const Case cases[] = {{0x01012044, 1, true}, {0x01012030, 1, true}, {0x01012040, 1, true},
                        {0x01012030, 0, true}, {0x01012044, 0, true}, {0x01019999, 1, false}};
  p->Run([&] {
    for (const Case& c : cases) {
      ce::DWORD v = c.value;
      EXPECT_EQ(ce::KernelIoControl(c.code, &v, 4, nullptr, 0, nullptr), c.ok ? ce::TRUE : ce::FALSE) << c.code;
    }
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
    ce::DWORD v = 1;
    // Two bytes of input are too few for the four-byte value, even with a code that was accepted
    // above.
    EXPECT_FALSE(ce::KernelIoControl(0x01012030, &v, 2, nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
  });
  ce::sim::HardwareState s = ce::sim::GetHardwareState(*device);
  // Two of the codes are written with 1 and later with 0, so what they switched on ends up off.
  EXPECT_FALSE(s.gpsPower);
  EXPECT_FALSE(s.virtualPortOpen);
  EXPECT_TRUE(s.gpsResetReleased);
  EXPECT_EQ(s.gpsResetCount, 1u);
  // Only the five accepted rows are recorded; the unknown code and the short input leave no entry.
  ASSERT_EQ(s.calls.size(), 5u);
  EXPECT_EQ(s.calls[0].code, 0x01012044u);
  EXPECT_EQ(s.calls[0].value, 1u);
  EXPECT_EQ(s.calls[3].value, 0u);
}

}  // namespace
