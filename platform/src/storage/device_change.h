// The WM_DEVICECHANGE notice that follows the storage card's own notice.
#pragma once

namespace ce::sim {

struct DeviceState;

void SendCardDeviceChange(DeviceState& device, bool arrived);

}  // namespace ce::sim
