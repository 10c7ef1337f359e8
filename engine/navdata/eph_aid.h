// Aided ephemerides of the assistance store, handed out once each.
#pragma once
#include <cstdint>

#include "engine/base/nav_records.h"

struct AidStore;
struct NvImage;
struct NavDataStore;

// 0 none, 1 aided broadcast, 2 aided extended (clock taken from the broadcast
// ephemeris when it fits). Each aided ephemeris is examined once.
int32_t Core_Get_Eph_Aid(AidStore* aid, const NvImage* nv, const NavDataStore* nav, int32_t sv, int64_t t,
                         RawEphRecord* out);
