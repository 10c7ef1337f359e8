// Calibration: runs the platform's touch calibration until calibration data exist.
#pragma once

#include <functional>
#include <string_view>

#include "ce/types.h"

namespace ce::sim {
class Device;
}

namespace calibration {

// The program's work with the calibration call given (the platform's by default): ends at
// once when HKLM\HARDWARE\DEVICEMAP\TOUCH is missing or already holds "CalibrationData",
// else calibrates again after every cancelled run. The exit code, always 1.
int RunCalibration(const std::function<ce::BOOL()>& calibrate);

}  // namespace calibration

bool Calibration_Install(ce::sim::Device& device,
                         std::u16string_view programPath = u"\\ShellDisk\\Shell\\Calibration.exe");
