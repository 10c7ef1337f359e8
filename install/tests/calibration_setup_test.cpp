// Calibration's loop and Setup's hook.
#include "install/calibration/calibration.h"
#include "install/tests/install_device.h"

namespace installtest {
namespace {

// Runs the calibration loop, the calibration program and Setup's exit hook on a simulated device.
// SetKey creates the touch key with or without stored data, and the loop test counts how often its
// callback is asked to calibrate. The program test starts from a key without data and expects one
// platform calibration; the hook's test needs no touch key and uses the plain device.
class CalibrationRun : public InstallDevice {
 protected:
  void SetKey(bool withData) {
    InHost([&] {
      ce::HKEY key;
      ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, nullptr, 0, 0, nullptr,
                                   &key, nullptr),
                0);
      if (withData) {
        const char16_t data[] = u"1,2 3,4";
        // sizeof counts the terminating null too, as a REG_SZ value wants.
        ce::RegSetValueEx(key, u"CalibrationData", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(data), sizeof data);
      }
      ce::RegCloseKey(key);
    });
  }
};

TEST_F(CalibrationRun, EndsAtOnceWithDataAndCalibratesAgainAfterACancel) {
  struct Case {
    const char* name;
    bool key;
    bool data;
    int cancels;  // runs the user cancels before one that stores data
    int expectedRuns;
  };
  const Case cases[] = {{"no touch key", false, false, 0, 0},
                        {"data present", true, true, 0, 0},
                        {"first run stores data", true, false, 0, 1},
                        {"two cancels", true, false, 2, 3}};
  for (const Case& c : cases) {
    // The framework has already called SetUp, so a case first drops that device and then starts on
    // a new one.
    TearDown();
    SetUp();
    if (c.key) SetKey(c.data);
    int runs = 0;
    int exitCode = 0;
    InHost([&] {
      exitCode = calibration::RunCalibration([&]() -> ce::BOOL {
        ++runs;
        // With two cancels, runs 1 and 2 return FALSE and run 3 stores the data, so the count ends
        // at 3.
        if (runs <= c.cancels) return ce::FALSE;
        SetKey(true);
        return ce::TRUE;
      });
    });
    EXPECT_EQ(runs, c.expectedRuns) << c.name;
    EXPECT_EQ(exitCode, 1) << c.name;
    EXPECT_EQ(LogHas("No calibration data, attempting to calibrate."), c.expectedRuns > 0) << c.name;
  }
}

TEST_F(CalibrationRun, TheProgramUsesThePlatformsCalibration) {
  SetKey(false);
  ASSERT_TRUE(Calibration_Install(*device_));
  EXPECT_FALSE(RunUntilRestartOrEnd(u"\\ShellDisk\\Shell\\Calibration.exe", 10000));
  EXPECT_EQ(ce::sim::TouchCalibrationCount(*device_), 1u);
  EXPECT_TRUE(LogHas("No calibration data, attempting to calibrate."));
}

TEST_F(InstallDevice, InstallExitReturnsAtOnceWithoutTheChecker) {
  // Starts at 1 so that the 0 expected below must come from the hook.
  ce::DWORD result = 1;
  std::filesystem::remove(device_->FileSystemRoot() / "SDMMC" / "Tallywise.exe");
  InHost([&] { result = Install_Exit(ce::HWND{}, u"\\", 0, 0, 0, 0, 0); });
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(device_->FindProcess(u"Tallywise.exe") == nullptr);
}

}  // namespace
}  // namespace installtest
