// Per-epoch maintenance of the satellite-state table: rebuild when it is too
// old, refresh of a few satellites, and the cross-checks of extended
// ephemerides against the almanac.
#pragma once
#include <cstdint>

#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/sv_state.h"
#include "engine/navmsg/sv_state_table.h"

struct NavDataStore;
struct EphSlotStore;
struct NvImage;
struct AidStore;
struct ChanMeasSet;

// Records the source view's cross-checks reach.
struct SvSourceLinks {
  EphSlotStore* slots;
  NvImage* nv;
  AidStore* aid;  // may be null
};

// Points a source view at the navigation-data store.
void Nav_Make_Source_View(NavDataStore* nav, SvSourceLinks* links, SvSourceView* view);

// Inputs of one refresh.
struct SvRefreshIn {
  const TimeRxSample* rx;
  const TimeAidSample* aid;  // may be null
  uint8_t rx_valid;          // RxTime's valid flag
  uint32_t rx_tick;
  int32_t fix_readiness;
  const int8_t* elevation;    // 32 entries, -99 unknown
  uint8_t az_el_count;        // count byte of the elevation table
  const uint8_t* sv_disable;  // 32 bytes of the settings
  uint8_t* early_start;       // settings' early-start flag
};

void Sv_Update_State_Table(SvRefreshState* vis, SvCurrentTime* src, const SvRefreshIn* in, NavDataStore* nav,
                           SvSourceLinks* links, SvStateTable* table);
int32_t Sv_Check_Table_Age(SvCurrentTime* src, SvRefreshState* vis, SvStateTable* table, const uint8_t* sv_disable,
                           const NavDataStore* nav);
int32_t Sv_Select_Refresh(const SvCurrentTime* src, const SvRefreshState* vis, const SvStateTable* table,
                          NavDataStore* nav, EphSlotStore* slots, const int8_t* elevation, const uint8_t* sv_disable,
                          uint8_t* early_start, uint8_t selection[32]);
int32_t Sv_Pick_Oldest_State(const int16_t ages[32], const int8_t* elevation, uint8_t az_el_count,
                             const SvStateTable* table);
void Sv_Set_Continuity(int32_t sv_index, SvState* state, const SvRefreshState* vis, const SvCurrentTime* src,
                       const SvStateTable* table);

// Neighbour table: the SVs to search first after SV n (row n - 1; 0 = none).
extern const uint8_t kSvNeighbours[32][8];
// Up to 16 SVs nearest to the strongest tracked SV; 1 when it could run.
int32_t Acq_Find_Near_SVs(uint8_t rx_valid, int32_t time_class, const SvStateTable* table, const ChanMeasSet* meas,
                          uint8_t list[16], int32_t* count);
