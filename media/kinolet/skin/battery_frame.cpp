/*
 * Reads the power status through functions looked up at run time and turns the reading into a
 * frame index. Read records in source which call answered, and the frame functions depend on that:
 * they recognise outside power by the AC line for the extended call and by the charging flag for
 * the older one.
 */
#include "media/kinolet/skin/battery_frame.h"

#include "ce/loader.h"

namespace kinolet {
namespace {

constexpr uint8_t kMains = 1;
constexpr uint8_t kCritical = 4;
constexpr uint8_t kCharging = 8;

// The bounds are exclusive: 71 gives frame 3, 70 gives frame 2, and 10 or less draws nothing.
int32_t FourFramePercent(uint8_t percent) {
  if (percent > 70) return 3;
  if (percent > 30) return 2;
  if (percent > 10) return 1;
  return -1;
}

// Stops at frame 5, since BatteryFrame uses frame 6 for outside power: 81 gives 5 and 80 gives 4.
int32_t SevenFramePercent(uint8_t percent) {
  if (percent > 80) return 5;
  if (percent > 60) return 4;
  if (percent > 40) return 3;
  if (percent > 20) return 2;
  if (percent > 10) return 1;
  return -1;
}

}  // namespace

int32_t BatteryFrame(int32_t frameCount, const PowerReading& r) {
  if (r.source == 0) return -1;
  const bool supplied = r.source == 2 ? r.acLine == kMains : r.batteryFlag == kCharging;
  if (frameCount == 4) {
    // This strip has no frame for outside power, so nothing is drawn; BatteryIndicatorHidden
    // reports true for the same supplied readings.
    if (supplied || r.batteryFlag == kCritical) return -1;
    return FourFramePercent(r.percent);
  }
  // Tested before the critical flag, so on outside power a critical battery still shows frame 6.
  // Every frame count other than 4 takes this path.
  if (supplied) return 6;
  if (r.batteryFlag == kCritical) return -1;
  return SevenFramePercent(r.percent);
}

bool BatteryIndicatorHidden(int32_t frameCount, const PowerReading& r) {
  if (frameCount != 4) return false;
  return (r.source == 2 && r.acLine == kMains) || (r.source == 1 && r.batteryFlag == kCharging);
}

CPowerStatusReader::CPowerStatusReader() {
  library_ = ce::LoadLibrary(u"CoreDll.Dll");
  // If the library or a function is missing, its pointer stays null and Read skips that call. With
  // neither, source stays 0 and BatteryFrame returns -1.
  if (library_ != ce::HMODULE{}) {
    statusEx_ = reinterpret_cast<StatusEx>(ce::GetProcAddress(library_, "GetSystemPowerStatusEx"));
    statusEx2_ = reinterpret_cast<StatusEx2>(ce::GetProcAddress(library_, "GetSystemPowerStatusEx2"));
  }
}

CPowerStatusReader::~CPowerStatusReader() {
  // The function pointers are valid only while the library is loaded, so it is held for the
  // reader's whole life.
  if (library_ != ce::HMODULE{}) ce::FreeLibrary(library_);
}

PowerReading CPowerStatusReader::Read() {
  PowerReading reading;
  ce::SYSTEM_POWER_STATUS_EX2 ex2{};
  if (statusEx2_ != nullptr && statusEx2_(&ex2, sizeof(ex2), ce::TRUE) != 0) {
    reading.source = 2;
    reading.acLine = ex2.ACLineStatus;
    reading.batteryFlag = ex2.BatteryFlag;
    reading.percent = ex2.BatteryLifePercent;
    return reading;
  }
  ce::SYSTEM_POWER_STATUS_EX ex{};
  if (statusEx_ != nullptr && statusEx_(&ex, ce::TRUE)) {
    reading.source = 1;
    reading.acLine = ex.ACLineStatus;
    reading.batteryFlag = ex.BatteryFlag;
    reading.percent = ex.BatteryLifePercent;
  }
  return reading;
}

}  // namespace kinolet
