// The older power status call: the first fields of the extended record.
#include <cstring>

#include "ce/kernel.h"
#include "ce/power.h"

namespace ce {

BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL update) {
  if (status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEM_POWER_STATUS_EX2 full{};
  if (GetSystemPowerStatusEx2(&full, sizeof(full), update) == 0) return FALSE;
  std::memcpy(status, &full, sizeof(SYSTEM_POWER_STATUS_EX));
  return TRUE;
}

}  // namespace ce
