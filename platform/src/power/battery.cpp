/*
 * Answers power status queries from a script of timed battery points held per device.
 * SetBatteryScript swaps the script under the model's mutex, and CurrentPowerStatus evaluates it
 * at the device clock's present tick through StatusAt. GetSystemPowerStatusEx2 turns that result
 * into the guest's record. Points must be in ascending time order, since the search stops at the
 * first later one.
 */
#include "platform/src/power/battery.h"

#include <cstring>
#include <mutex>

#include "ce/kernel.h"
#include "ce/power.h"
#include "platform/src/common/device_extension.h"

namespace ce::sim {
namespace {

struct BatteryModel {
  explicit BatteryModel(DeviceState&) {}
  std::mutex mu;
  std::vector<BatteryPoint> script;
};

uint8_t DerivedFlag(uint8_t acLine, uint8_t percent, bool charging) {
  if (charging) return BATTERY_FLAG_CHARGING;
  // Tested before the levels, or an unknown percentage would compare as high. Below, 5 is
  // critical, 6 to 19 low and 20 high.
  if (percent == BATTERY_PERCENTAGE_UNKNOWN || acLine == AC_LINE_UNKNOWN) return BATTERY_FLAG_UNKNOWN;
  if (percent <= 5) return BATTERY_FLAG_CRITICAL;
  if (percent < 20) return BATTERY_FLAG_LOW;
  return BATTERY_FLAG_HIGH;
}

}  // namespace

PowerStatus StatusAt(const std::vector<BatteryPoint>& script, int64_t nowMs) {
  if (script.empty() || nowMs < script.front().atMs) return PowerStatus{};
  size_t i = 0;
  while (i + 1 < script.size() && script[i + 1].atMs <= nowMs) ++i;
  const BatteryPoint& p = script[i];
  uint8_t percent = p.percent;
  if (i + 1 < script.size()) {
    const BatteryPoint& next = script[i + 1];
    const bool known = p.percent <= 100 && next.percent <= 100;
    // A charger change between two points is a step, not a slope, so the earlier percentage holds
    // until then.
    if (known && next.acLine == p.acLine && next.atMs > p.atMs) {
      const int64_t span = next.atMs - p.atMs;
      const int64_t delta = static_cast<int64_t>(next.percent) - p.percent;
      // From 80 at 0 ms to 60 at 10000 ms, tick 2500 gives 80 + (-20 * 2500 / 10000) = 75.
      percent = static_cast<uint8_t>(p.percent + delta * (nowMs - p.atMs) / span);
    }
  }
  PowerStatus s;
  s.acLine = p.acLine;
  s.percent = percent;
  // A flag set in the script overrides the one derived from the interpolated percentage.
  s.batteryFlag = p.flag ? *p.flag : DerivedFlag(p.acLine, percent, p.charging);
  return s;
}

PowerStatus CurrentPowerStatus(DeviceState& device) {
  auto& model = DeviceExtension<BatteryModel>(device);
  std::lock_guard lock(model.mu);
  return StatusAt(model.script, device.clock.NowMs());
}

void SetBatteryScript(Device& device, std::vector<BatteryPoint> script) {
  auto& model = DeviceExtension<BatteryModel>(device);
  std::lock_guard lock(model.mu);
  model.script = std::move(script);
}

PowerStatus GetPowerStatus(Device& device) { return CurrentPowerStatus(device.State()); }

}  // namespace ce::sim

namespace ce {

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL) {
  sim::ThreadState& self = sim::Guest();
  if (status == nullptr || length == 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  const sim::PowerStatus s = sim::CurrentPowerStatus(*self.device);
  SYSTEM_POWER_STATUS_EX2 record{};
  record.ACLineStatus = s.acLine;
  record.BatteryFlag = s.batteryFlag;
  record.BatteryLifePercent = s.percent;
  record.BatteryLifeTime = 0xFFFFFFFFu;
  record.BatteryFullLifeTime = 0xFFFFFFFFu;
  record.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  record.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  record.BackupBatteryLifeTime = 0xFFFFFFFFu;
  record.BackupBatteryFullLifeTime = 0xFFFFFFFFu;
  // Rises linearly with charge: 50 percent gives 3850, an unknown percentage 0.
  record.BatteryVoltage = s.percent <= 100 ? 3500u + 7u * s.percent : 0u;
  // A short buffer receives just the leading bytes of the record, and the return value says how
  // many were written.
  const DWORD n = length < sizeof(record) ? length : static_cast<DWORD>(sizeof(record));
  std::memcpy(status, &record, n);
  return n;
}

}  // namespace ce
