// What the acquisition takes from the navigation-data store.
#include <cstring>

#include "engine/acq/acq_stage.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/nav_data_store.h"

// Snapshots the navigation-data store into the caller's struct. Both paths write every field, so
// the stage can read the result without knowing whether a store exists. The size asserts stop a
// resized array from breaking the copies.
void Nav_Get_Acq_Sources(const NavDataStore* nav, AcqSvSources* out) {
  if (nav == nullptr) {
    for (int i = 0; i < kNumSv; ++i) {
      out->usable[i] = 1;
      out->eph_state[i] = 0;
    }
    out->alm_check_mask = 0;
    return;
  }
  static_assert(sizeof out->usable == sizeof nav->usable);
  static_assert(sizeof out->eph_state == sizeof nav->eph_state);
  std::memcpy(out->usable, nav->usable, sizeof out->usable);
  std::memcpy(out->eph_state, nav->eph_state, sizeof out->eph_state);
  out->alm_check_mask = nav->cross_check_mask;
}
