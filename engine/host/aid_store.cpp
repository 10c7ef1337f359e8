/*
 * Hands out stored ionosphere, UTC and almanac aiding while it is recent enough. The getters also
 * change the store: an expired item loses its flag and stays refused on later calls.
 */
#include "engine/host/aid_store.h"

#include <cstring>

#include "engine/measure/nav_subframe.h"

namespace {
constexpr int64_t kNoTime = 619315200;
constexpr int64_t kFourteenDays = 1209600;
constexpr int64_t kTwentySixWeeks = 15724800;

int Take_Param(uint8_t* flag, int32_t* stamp, int64_t t) {
    // Stamping has to come before the age check: a stamp of 0 would look older than fourteen days
    // and drop new data. A fresh item gets t - 900.
    if (*flag && *stamp == 0 && t > kNoTime) *stamp = static_cast<int32_t>(t - 900);
    if (t > kNoTime && t - *stamp > kFourteenDays) *flag = 0;
    return (*flag && *stamp > kNoTime) ? 1 : 0;
}
}  // namespace

void Core_Clear_Aid_Store(AidStore* aid) { std::memset(aid, 0, sizeof *aid); }

int Core_Get_Iono_Aid(AidStore* aid, int64_t t, IonoParams* out) {
    if (!Take_Param(&aid->iono_input, &aid->iono.gps_seconds, t)) return 0;
    *out = aid->iono;
    return 1;
}

int Core_Get_UTC_Aid(AidStore* aid, int64_t t, UtcParams* out) {
    if (!Take_Param(&aid->utc_input, &aid->utc.gps_seconds, t)) return 0;
    *out = aid->utc;
    return 1;
}

int Core_Get_Alm_Aid(AidStore* aid, int sv, int64_t t, RawAlmRecord* out) {
    if (sv < 1 || sv > 32) return 0;
    uint8_t& state = aid->alm_state[sv - 1];
    PackedAlm packed;
    std::memcpy(packed.bytes, aid->alm[sv - 1], sizeof packed.bytes);
    RawAlmRecord rec{};
    Nav_Unpack_Alm_Words(&packed, &rec);
    if (state && t > kNoTime && t - rec.gps_seconds > kTwentySixWeeks) state = 0;
    if (!state) return 0;
    *out = rec;
    // With t = 0 the upper bound is skipped; otherwise a record 50 s or more ahead of t is
    // refused.
    return (rec.gps_seconds > kNoTime && (t == 0 || rec.gps_seconds < t + 50)) ? 1 : 0;
}
