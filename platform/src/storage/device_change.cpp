#include "platform/src/storage/device_change.h"

#include "ce/device_change.h"
#include "platform/src/common/system_broadcast.h"

namespace ce::sim {
namespace {

// One record for every notice: receivers in other processes read it after the send returns.
constexpr DEV_BROADCAST_PORT kCardPort = {sizeof(DEV_BROADCAST_PORT), DBT_DEVTYP_PORT, 0, u"DSK1:"};

}  // namespace

void SendCardDeviceChange(DeviceState& device, bool arrived) {
  SendSystemBroadcast(device, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                      reinterpret_cast<LPARAM>(&kCardPort));
}

}  // namespace ce::sim
