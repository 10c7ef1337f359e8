// The registry keys and value names the backup collects.
#pragma once

#include <array>

#include "app_shell/lumapilib/registry_backup_record.h"

// The paths leave out the root key, which the opener must supply: by the record's field notes,
// touch, power timeouts, time, overrides and clock are under HKLM, the others under HKCU.
inline constexpr const char16_t* kTouchKey = u"HARDWARE\\DEVICEMAP\\TOUCH";
inline constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
inline constexpr const char16_t* kBacklightKey = u"ControlPanel\\Backlight";
inline constexpr const char16_t* kPowerTimeoutsKey = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
inline constexpr const char16_t* kLanguageKey = u"ControlPanel\\Language";
inline constexpr const char16_t* kTimeKey = u"Time";
inline constexpr const char16_t* kOverridesKey = u"nls\\overrides";
inline constexpr const char16_t* kClockKey = u"Software\\Microsoft\\Clock";
inline constexpr const char16_t* kFavouritesKey = u"Software\\StartdeckFavBtn";
// Sized like the record's favourites array: a seventh name would not compile, while a missing one
// would leave a null pointer.
inline constexpr std::array<const char16_t*, kFavouriteButtons> kFavouriteNames = {
    u"FAV_1ST_IBTN_ID", u"FAV_2ND_IBTN_ID", u"FAV_3RD_IBTN_ID",
    u"FAV_4TH_IBTN_ID", u"FAV_5TH_IBTN_ID", u"FAV_6TH_IBTN_ID",
};
