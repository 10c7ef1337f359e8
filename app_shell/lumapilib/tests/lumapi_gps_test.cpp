// The GPS services against the real engine Positor on "com1:" (its kor.cfg publishes there)
// and the simulated baseband on COM4, in virtual device time; and the sentence rules.
#include <cstring>
#include <string>

#include "app_shell/lumapilib/gps/gps_port.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/process.h"
#include "ce/sim/power.h"
#include "engine/program/positor_program.h"
#include "tools/bbsim/bb_device.h"
#include "tools/bbsim/bbsim.h"

namespace lumtest {
namespace {

// Sentence framing and version parsing are checked first as plain functions, without a device. The
// other tests install the engine program and a simulated baseband, and start the engine when they
// need it. They then ask for its version, turn it off or reset it through the LumApi calls.
// Results are read from the engine's status, the registry, the baseband's counters and the
// device's restart record, with waits counted in device time.
TEST(GpsSentences, ChecksumAndVersionRules) {
  char out[kGpsSentenceBytes];
  Gps_Frame_Sentence("PNVQ810,0001,01", out);
  // The checksum is the exclusive or of the characters between the dollar sign and the asterisk,
  // written as two upper-case hex digits.
  unsigned sum = 0;
  for (const char c : std::string("PNVQ810,0001,01")) sum ^= static_cast<unsigned char>(c);
  char expected[40];
  std::snprintf(expected, sizeof expected, "$PNVQ810,0001,01*%02X\r\n", sum);
  EXPECT_STREQ(out, expected);
  EXPECT_EQ(out[sizeof out - 1], '\0');
  struct Case {
    const char* sentence;
    bool found;
    const char* version;
  } cases[] = {
      {"$PNVQ705,ABC_1.2_X5*3A", true, "X5"},
      {"$PNVQ705,PLAIN 1.0*11", true, "PLAIN 1.0"},
      {"$GPGGA,,,,*56", false, ""},
      {"noise $PNVQ705,A_B", true, "B"},
  };
  for (const Case& c : cases) {
    std::string v;
    EXPECT_EQ(Gps_Parse_Version(c.sentence, &v), c.found) << c.sentence;
    if (c.found) {
      EXPECT_EQ(v, c.version);
    }
  }
}

class GpsEngineTest : public LumApiFixture {
 protected:
  void SetUp() override {
    LumApiFixture::SetUp();
    ASSERT_TRUE(Positor_Install(*device_, u"\\ShellDisk\\Shell\\Positor.exe"));
    // The port must agree with DSP_COM in the configuration below, or the engine would talk to an
    // empty port.
    ASSERT_TRUE(bbsim::AttachToDevice(*device_, "COM4", baseband_));
    InShell([] {
      // As the device image has it: applications on COM1, the baseband on COM4.
      WriteDeviceFile(u"\\ShellDisk\\Shell\\kor.cfg", "DSP_COM 4\nNMEA_COM 1\nbaudrate 921600\nfix_interval 1000\n");
    });
  }
  // Kept out of SetUp so that a test can first look at the device with no engine running.
  void StartEngine() {
    InShell([] {
      ce::PROCESS_INFORMATION pi{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Positor.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &pi));
      // Until the engine runs and offers its port.
      for (int i = 0; i < 300 && Positor_Read_Status() != 1; ++i) ce::Sleep(100);
      // The loop gives up after 300 waits of 100 ms, half a minute of device time; this check
      // turns that into a failure.
      ASSERT_EQ(Positor_Read_Status(), 1u);
      ce::Sleep(3000);
    });
  }
  // Shared with the device, so the test can still read the counters while the device uses the
  // simulator.
  std::shared_ptr<bbsim::BbSim> baseband_ = std::make_shared<bbsim::BbSim>();
};

TEST_F(GpsEngineTest, VersionComesFromTheRunningEngine) {
  InShell([] {
    char16_t version[50] = {};
    EXPECT_FALSE(LumGpsGetVersion(version)) << "no value yet";
    EXPECT_FALSE(LumIfGpsPortFree()) << "no engine: no port";
    // The failed attempt still stores a text, which is why the next read succeeds with "Not
    // Available" although the one before it did not.
    EXPECT_FALSE(LumGpsPrepareVersion()) << "nothing answers";
    EXPECT_TRUE(LumGpsGetVersion(version));
    EXPECT_EQ(std::u16string(version), u"Not Available");
  });
  StartEngine();
  InShell([] {
    EXPECT_TRUE(LumIfGpsPortFree());
    EXPECT_TRUE(LumGpsPrepareVersion());
    char16_t version[50] = {};
    EXPECT_TRUE(LumGpsGetVersion(version));
    // The engine's "$PNVQ705,Q-core_2.1,0823,KOR_VER_09062600QLM 01": after its last '_'.
    EXPECT_EQ(std::u16string(version), u"09062600QLM 01");
    bool found = false;
    // 14 characters of two bytes each make 28; a stored terminator would make it 30.
    EXPECT_EQ(GetBytes(ce::HKEY_LOCAL_MACHINE, u"Platform", u"GpsVersion", &found).size(), 28u) << "no terminator";
  });
}

TEST_F(GpsEngineTest, TurnOffStopsTheEngine) {
  StartEngine();
  InShell([] {
    EXPECT_TRUE(LumGpsTurnOff());
    // The engine may take a while to end, so its status is polled for up to ten seconds.
    for (int i = 0; i < 100 && Positor_Read_Status() != 3; ++i) ce::Sleep(100);
    EXPECT_EQ(Positor_Read_Status(), 3u) << "the engine stopped";
  });
}

TEST_F(GpsEngineTest, ResetColdStartsTheReceiverThenRestartsTheDeviceClean) {
  StartEngine();
  // Starting the engine may already have moved these counters, so the checks compare with the
  // values from just before the reset.
  const uint32_t resetsBefore = baseband_->GetStats().resets;
  const uint64_t comdBefore = baseband_->GetStats().comd_count;
  InShell([] { WriteDeviceFile(u"\\ShellDisk\\Shell\\nvqgps.dat", "nv"); });
  const uint32_t restarts = ce::sim::GetRestartRecord(*device_).count;
  shell_->Run([] { LumGpsReset(); });
  ASSERT_TRUE(ce::sim::WaitForRestart(*device_, restarts + 1, 60000));
  EXPECT_EQ(ce::sim::GetRestartRecord(*device_).last, ce::sim::RestartKind::Clean);
  const bbsim::Stats& stats = baseband_->GetStats();
  EXPECT_EQ(stats.resets, resetsBefore + 2) << "the engine reset the receiver, and the device's restart restarted it";
  EXPECT_GT(stats.comd_count, comdBefore) << "and booted it again";
  // A new process looks at the file system after the restart.
  auto check = device_->NewProcess(u"Check.exe");
  check->Run([] { EXPECT_EQ(ce::GetFileAttributes(u"\\ShellDisk\\Shell\\nvqgps.dat"), ce::INVALID_FILE_ATTRIBUTES); });
}

}  // namespace
}  // namespace lumtest
