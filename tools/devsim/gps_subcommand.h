// "devsim gps": a device with the GPS engine Positor and the simulated baseband on its
// "DSP_COM" port; writes what an application reads from the applications' port.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand GpsSubcommand(DeviceSettings& settings);

// "T:TEXT" -> the device second and the framed sentence ("*", checksum and CR LF added
// when TEXT has no "*"). False for a malformed value.
bool ParseGpsCommand(const std::string& value, double* second, std::string* sentence);

}  // namespace devsim
