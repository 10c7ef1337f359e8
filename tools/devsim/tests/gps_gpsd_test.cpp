// gpsd reads the engine's port of a real-time "devsim gps" run through the pty bridge.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tools/devsim/gps_subcommand.h"
#include "tools/testsupport/gpsd_harness.h"

namespace {

using namespace gpsd_harness;

TEST(GpsGpsd, GpsdSeesAnNmeaDeviceWithoutFix) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed: run tools/setup.sh (Debian packages gpsd, gpsd-clients)";
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("devsim_gps_gpsd_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "gps0").string();

  int code = -1;
  std::ostringstream out, err;
  std::thread run([&] {
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    code = set.Main({"gps", "--realtime", "--seconds", "25", "--pty", link}, out, err);
  });
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(link) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(link)) << err.str();
  {
    GpsdProcess daemon;
    ASSERT_TRUE(daemon.Start(gpsd, dir, port, link));
    GpsdClient client;
    ASSERT_TRUE(client.Connect(port, std::chrono::seconds(10))) << daemon.Log();
    client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
    const bool nmea = client.WaitForLine({"\"class\":\"DEVICE\"", "\"driver\":\"NMEA0183\""}, std::chrono::seconds(20));
    const bool tpv = nmea && client.WaitForLine({"\"class\":\"TPV\"", "\"mode\":1"}, std::chrono::seconds(10));
    EXPECT_TRUE(nmea) << "gpsd did not identify an NMEA device\n" << client.Transcript() << daemon.Log();
    EXPECT_TRUE(tpv) << "gpsd reported no TPV without a fix\n" << client.Transcript();
  }
  run.join();
  EXPECT_EQ(code, 0) << err.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
