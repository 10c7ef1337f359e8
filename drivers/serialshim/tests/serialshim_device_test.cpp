// Serialshim as the device sees it: loaded by name from the catalogue, bound by export name
// in the engine's process, activated by the device manager, opened by an application as "COM9:".
#include <gtest/gtest.h>

#include <string>

#include "ce/devices.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/serial.h"
#include "drivers/serialshim/serialshim_module.h"
#include "drivers/serialshim/tests/serialshim_fixture.h"
#include "drivers/serialshim/vcom_sentences.h"

namespace {

// Holds the entries the engine calls. They stay null if the module does not load, so the test
// checks init before using it.
struct BoundEntries {
  ce::StreamInitFn init = nullptr;
  ce::StreamOpenFn open = nullptr;
  ce::StreamReadFn read = nullptr;
  ce::StreamWriteFn write = nullptr;
};

BoundEntries BindByName() {
  BoundEntries e;
  ce::HMODULE m = ce::LoadLibrary(u"\\Windows\\Serialshim.dll");
  EXPECT_TRUE(m);
  if (!m) return e;
  e.init = reinterpret_cast<ce::StreamInitFn>(ce::GetProcAddress(m, "COM_Init"));
  e.open = reinterpret_cast<ce::StreamOpenFn>(ce::GetProcAddress(m, "COM_Open"));
  e.read = reinterpret_cast<ce::StreamReadFn>(ce::GetProcAddress(m, "COM_Read"));
  e.write = reinterpret_cast<ce::StreamWriteFn>(ce::GetProcAddress(m, "COM_Write"));
  // These are only checked for presence, since the engine side of the test does not call them.
  const char* names[] = {"COM_Deinit", "COM_Close", "COM_Seek", "COM_IOControl", "COM_PowerUp", "COM_PowerDown"};
  for (const char* n : names) EXPECT_NE(ce::GetProcAddress(m, n), nullptr) << n;
  return e;
}

using SerialshimDevice = SerialshimFixture;

// The order of setup matters. The engine's init must come first to get instance 1, which leaves 2
// for the device manager's activation. The engine must also be open before the application opens
// the port, because COM_Open writes the no-fix sentences as instance 1 and that write is dropped
// while it is closed.
TEST_F(SerialshimDevice, ApplicationPortCarriesSentencesOutAndCommandsIn) {
  ASSERT_TRUE(Serialshim_Install(*device_));
  BoundEntries engine;
  ce::HANDLE active{};
  InEngine([&] {
    engine = BindByName();
    ASSERT_NE(engine.init, nullptr);
    ASSERT_EQ(engine.init(0), 1u);
    WriteDriverKey();
    active = ce::ActivateDeviceEx(u"Drivers\\NVQVCP1", nullptr, 0, nullptr);
    ASSERT_TRUE(active) << ce::GetLastError();
    ASSERT_EQ(engine.open(1, 0, 0), 1u);
  });

  auto app = device_->NewProcess(u"navigator");
  app->Run([] {
    ce::HANDLE port =
        ce::CreateFile(u"COM9:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
    ASSERT_TRUE(port && port != ce::INVALID_HANDLE_VALUE) << ce::GetLastError();
    ce::COMMTIMEOUTS t{};
    // With the other timeouts zero, this makes a read return at once with what is there. All zeros
    // would wait for the full 512 bytes.
    t.ReadIntervalTimeout = ce::MAXDWORD;
    ASSERT_TRUE(ce::SetCommTimeouts(port, &t));
    char buf[512];
    ce::DWORD got = 0;
    ASSERT_TRUE(ce::ReadFile(port, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), std::string(kVcomCannedNoFix, kVcomCannedNoFixLen));
    const std::string cmd = "$PNVQ605*3A\r\n";
    ce::DWORD written = 0;
    ASSERT_TRUE(ce::WriteFile(port, cmd.data(), static_cast<ce::DWORD>(cmd.size()), &written, nullptr));
    EXPECT_EQ(written, cmd.size());
    ce::CloseHandle(port);
  });

  InEngine([&] {
    char buf[128];
    ce::DWORD got = engine.read(1, buf, sizeof buf);
    // COM_Open queued the wake command before the application wrote its own, so it comes first.
    // The engine's read never waits and returns both together.
    EXPECT_EQ(std::string(buf, got), "$PNVQ291,0*3F\r\n$PNVQ605*3A\r\n");
    EXPECT_TRUE(ce::DeactivateDevice(active));
  });
  std::vector<ce::sim::HardwareCall> calls = HardwareCalls();
  // Only opening and closing the client port reach the hardware; the engine's own open and the
  // activation add no calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].value, 1u);  // application opened
  EXPECT_EQ(calls[1].value, 0u);  // and closed
  app->Terminate(0);
}

}  // namespace
