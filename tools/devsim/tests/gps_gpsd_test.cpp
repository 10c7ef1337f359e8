// gpsd reads the engine's port of a real-time "devsim gps" run through the pty bridge.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/tests/realtime_run.h"
#include "tools/testsupport/gpsd_harness.h"

namespace gps_gpsd_test {

namespace {

using namespace gpsd_harness;

TEST(GpsGpsd, GpsdSeesAnNmeaDeviceWithoutFix) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed: run tools/setup.sh (Debian packages gpsd, gpsd-clients)";
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  RealTimeRun run("devsim_gps_gpsd", {"--seconds", "40"});
  ASSERT_TRUE(run.WaitForLink()) << run.Errors();
  {
    GpsdProcess daemon;
    ASSERT_TRUE(daemon.Start(gpsd, run.Dir(), port, run.Link()));
    GpsdClient client;
    ASSERT_TRUE(client.Connect(port, std::chrono::seconds(10))) << daemon.Log();
    client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
    const bool nmea = client.WaitForLine({"\"class\":\"DEVICE\"", "\"driver\":\"NMEA0183\""}, std::chrono::seconds(25));
    const bool tpv = nmea && client.WaitForLine({"\"class\":\"TPV\"", "\"mode\":1"}, std::chrono::seconds(12));
    EXPECT_TRUE(nmea) << "gpsd did not identify an NMEA device\n" << client.Transcript() << daemon.Log();
    EXPECT_TRUE(tpv) << "gpsd reported no TPV without a fix\n" << client.Transcript();
  }
  EXPECT_EQ(run.Finish(), 0) << run.Errors();
}

// A baseband silent from power-on (its start-up boot tried again and again): gpsd still sees the
// receiver, a no-fix report (mode 1) every second or so from the port's opening on, without a
// time it does not have.
TEST(GpsGpsd, GpsdSeesTheReceiverWhileTheBasebandIsSilentFromPowerOn) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed: run tools/setup.sh (Debian packages gpsd, gpsd-clients)";
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  const std::filesystem::path faults =
      std::filesystem::temp_directory_path() / ("gps_gpsd_silence_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(faults) << "mute tx t=0 60000\nmute rx t=0 60000\n";
  RealTimeRun run("devsim_gps_gpsd_silence", {"--seconds", "30", "--faults", faults.string()});
  ASSERT_TRUE(run.WaitForLink()) << run.Errors();
  {
    GpsdProcess daemon;
    ASSERT_TRUE(daemon.Start(gpsd, run.Dir(), port, run.Link()));
    GpsdClient client;
    ASSERT_TRUE(client.Connect(port, std::chrono::seconds(10))) << daemon.Log();
    client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
    ASSERT_TRUE(client.WaitForLine({"\"class\":\"DEVICE\"", "\"driver\":\"NMEA0183\""}, std::chrono::seconds(10)))
        << "gpsd did not identify an NMEA device\n"
        << client.Transcript() << daemon.Log();
    // The driver's own set at the opening gives one report; the engine's sets give the rest.
    int reports = 0;
    while (reports < 10 && client.WaitForLine({"\"class\":\"TPV\"", "\"mode\":1"}, std::chrono::seconds(6))) ++reports;
    EXPECT_EQ(reports, 10) << "gpsd lost the receiver during the silence\n" << client.Transcript();
    EXPECT_EQ(client.Transcript().find("\"time\":\"19"), std::string::npos) << client.Transcript();
  }
  EXPECT_EQ(run.Finish(), 0) << run.Errors();
  std::filesystem::remove(faults);
}

// A number field of a gpsd JSON line ("lat":35.1); false when absent.
bool JsonNumber(const std::string& line, const std::string& key, double* value) {
  const std::string tag = "\"" + key + "\":";
  const size_t at = line.find(tag);
  if (at == std::string::npos) return false;
  char* end = nullptr;
  const char* begin = line.c_str() + at + tag.size();
  *value = std::strtod(begin, &end);
  return end != begin;
}

// With a sky from real ephemerides, gpsd reads 3-D fixes from the port within 5 m of the truth
// (horizontally).
TEST(GpsGpsd, GpsdReportsThreeDFixesNearTheTruth) {
  const std::string gpsd = FindGpsd();
  if (gpsd.empty()) GTEST_SKIP() << "gpsd is not installed: run tools/setup.sh (Debian packages gpsd, gpsd-clients)";
  const std::string nav = std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n";
  if (!std::filesystem::exists(nav)) GTEST_SKIP() << "missing data file " << nav;
  constexpr double kLat = 36.1, kLon = 140.1, kHeight = 50.0;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  RealTimeRun run("devsim_gps_gpsd_fix",
                  {"--seconds", "100", "--nav", nav, "--truth-llh", "36.1,140.1,50", "--noise", "0.5"});
  ASSERT_TRUE(run.WaitForLink()) << run.Errors();
  int fixes = 0;
  {
    GpsdProcess daemon;
    ASSERT_TRUE(daemon.Start(gpsd, run.Dir(), port, run.Link()));
    GpsdClient client;
    ASSERT_TRUE(client.Connect(port, std::chrono::seconds(10))) << daemon.Log();
    client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
    // The cold start takes about 40 s; then check the next ten 3-D reports: within 5 m of the
    // truth horizontally, and within 10 m in height (until the message's ionosphere page comes,
    // minutes later, the height carries the ionospheric delay).
    while (fixes < 10 && client.WaitForLine({"\"class\":\"TPV\"", "\"mode\":3"}, std::chrono::seconds(90))) {
      const std::string& tpv = client.LastLine();
      double lat = 0, lon = 0, alt = 0;
      ASSERT_TRUE(JsonNumber(tpv, "lat", &lat) && JsonNumber(tpv, "lon", &lon)) << tpv;
      if (!JsonNumber(tpv, "altHAE", &alt)) {
        ASSERT_TRUE(JsonNumber(tpv, "alt", &alt)) << tpv;
      }
      const double north = (lat - kLat) * 111132.0;
      const double east = (lon - kLon) * 111320.0 * std::cos(kLat * M_PI / 180.0);
      const double up = alt - kHeight;
      EXPECT_LT(std::hypot(north, east), 5.0) << tpv;
      EXPECT_LT(std::fabs(up), 10.0) << tpv;
      ++fixes;
    }
    EXPECT_EQ(fixes, 10) << "gpsd reported too few 3-D fixes\n" << client.Transcript() << daemon.Log();
    // Once fixing, a clean run never makes gpsd fall back to no fix (no sentence set without a
    // fix between two with one).
    const std::string& t = client.Transcript();
    const size_t first_3d = t.find("\"mode\":3");
    ASSERT_NE(first_3d, std::string::npos);
    EXPECT_EQ(t.find("\"mode\":1", first_3d), std::string::npos) << t;
    EXPECT_EQ(t.find("\"mode\":2", first_3d), std::string::npos) << t;
  }
  EXPECT_EQ(run.Finish(), 0) << run.Errors();
}

}  // namespace

}  // namespace gps_gpsd_test
