// A real client on the applications' port: the port is bridged to a pseudo-terminal and
// gpsd (Debian package, installed by tools/setup.sh) reads it. On opening, the driver's
// canned no-fix sentences must reach gpsd, which then reports an NMEA device without a fix.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "drivers/serialshim/vcom_sentences.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/pty_bridge.h"
#include "drivers/serialshim/serialshim.h"
#include "drivers/serialshim/serialshim_module.h"
#include "drivers/serialshim/tests/serialshim_fixture.h"
#include "tools/testsupport/gpsd_harness.h"

namespace {

using namespace gpsd_harness;

void RegisterAndActivate(ce::HANDLE* active) {
  WriteDriverKey();
  *active = ce::ActivateDeviceEx(u"Drivers\\NVQVCP1", nullptr, 0, nullptr);
  ASSERT_TRUE(*active) << "ActivateDeviceEx failed: " << ce::GetLastError();
}

TEST(SerialshimGpsd, GpsdSeesTheCannedSentencesAsNmeaWithoutFix) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed: run tools/setup.sh (Debian packages gpsd, gpsd-clients)";
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);

  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("serialshim_gpsd_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    ce::sim::DeviceOptions opt;
    opt.root = dir / "device";
    opt.clock = ce::sim::ClockMode::Real;
    ce::sim::Device device(opt);
    ASSERT_TRUE(Serialshim_Install(device));

    // The engine's own instance, open, as Positor has it once started.
    auto positor = device.NewProcess(u"Positor");
    positor->Run([] {
      ASSERT_EQ(COM_Init(0), 1u);
      ASSERT_EQ(COM_Open(1, 0, 0), 1u);
    });

    // The bridge waits for "COM9:" to exist; gpsd reads the pty from the start.
    std::string error;
    ce::sim::PtyBridgeOptions bo;
    bo.portName = "COM9:";
    std::unique_ptr<ce::sim::PtyBridge> bridge = ce::sim::PtyBridge::Start(device, bo, error);
    ASSERT_NE(bridge, nullptr) << error;

    GpsdProcess daemon;
    ASSERT_TRUE(daemon.Start(gpsd, dir, port, bridge->SlavePath()));
    GpsdClient client;
    ASSERT_TRUE(client.Connect(port, std::chrono::seconds(10))) << daemon.Log();
    client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
    ASSERT_TRUE(client.WaitForLine({"\"class\":\"DEVICES\"", bridge->SlavePath()}, std::chrono::seconds(10)))
        << client.Transcript() << daemon.Log();
    // gpsd flushes its input while it settles on the line after activation.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Registering the device lets the bridge open the applications' port: the driver writes
    // the canned no-fix set, which is all the port carries (no engine runs here).
    ce::HANDLE active{};
    positor->Run([&] { RegisterAndActivate(&active); });
    bool nmea = client.WaitForLine({"\"class\":\"DEVICE\"", "\"driver\":\"NMEA0183\""}, std::chrono::seconds(10));
    bool no_fix = nmea && client.WaitForLine({"\"class\":\"TPV\"", "\"mode\":1"}, std::chrono::seconds(5));
    EXPECT_TRUE(nmea) << "gpsd did not identify an NMEA device\n" << client.Transcript() << daemon.Log();
    EXPECT_TRUE(no_fix) << "gpsd reported no TPV with mode 1 (no fix)\n" << client.Transcript() << daemon.Log();
    EXPECT_GE(bridge->BytesToOutside(), kVcomCannedNoFixLen);

    bridge->Stop();
    positor->Run([&] { ce::DeactivateDevice(active); });
    positor->Terminate(0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
