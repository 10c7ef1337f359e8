// Stream devices of the platform itself ("I2C0:", "BKL1:", "WAV1:"), reached by CreateFile
// like activated drivers.
#pragma once

#include <memory>
#include <string>

#include "ce/sim/io_object.h"

namespace ce::sim {

struct DeviceState;

// The device named by key ("I2C0"), or null when the platform has none of that name.
std::shared_ptr<IoObject> OpenBuiltinDevice(DeviceState& device, const std::string& key);

std::shared_ptr<IoObject> NewI2cBusHandle(DeviceState& device);
std::shared_ptr<IoObject> NewBacklightHandle(DeviceState& device);
std::shared_ptr<IoObject> NewWaveDeviceHandle(DeviceState& device);

// Fails with ERROR_INVALID_PARAMETER unless buffer holds at least `needed` bytes.
bool CheckBuffer(const void* buffer, DWORD size, DWORD needed);
DWORD LoadLe32(const void* bytes);

}  // namespace ce::sim
