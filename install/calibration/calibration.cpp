/*
 * Runs a calibration call again and again until the registry shows its result, and installs that
 * loop on a simulated device as the body of Calibration.exe.
 */
#include "install/calibration/calibration.h"

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"

namespace calibration {

int RunCalibration(const std::function<ce::BOOL()>& calibrate) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, 0, &key) != ce::ERROR_SUCCESS) {
    return 1;
  }
  ce::DWORD size = 0;
  // With no buffer given, only the presence of the value is tested, so its type and length don't
  // matter. The result of `calibrate` is not used either: the value alone ends the loop.
  while (ce::RegQueryValueEx(key, u"CalibrationData", nullptr, nullptr, nullptr, &size) != ce::ERROR_SUCCESS) {
    ce::OutputDebugString(u"No calibration data, attempting to calibrate.\r\n");
    calibrate();
    size = 0;
  }
  ce::RegCloseKey(key);
  return 1;
}

}  // namespace calibration

bool Calibration_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return ce::sim::InstallProgram(device, programPath,
                                 {"Calibration.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
                                    return calibration::RunCalibration([] { return ce::TouchCalibrate(); });
                                  }});
}
