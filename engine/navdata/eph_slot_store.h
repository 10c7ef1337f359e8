// Store of extended (predicted) ephemerides: up to 56 consecutive 6-hour slots
// of one compact ephemeris per SV, the per-SV change kinds found by comparing
// predictions with the broadcast orbit, and the mark mask.
#pragma once
#include <cstdint>

#include "engine/base/nav_records.h"
#include "engine/navmsg/sv_state.h"

struct NvImage;
struct AidStore;
struct NavDataStore;

constexpr uint32_t kEphSlotCount = 56;
constexpr uint32_t kEphSlotSpacing = 21600;      // s
constexpr uint32_t kEphSlotBytes = 1860;         // start time + 32 SV records
constexpr uint32_t kEphSlotSvBytes = 58;         // CompactEph, SV number, valid flag
constexpr uint32_t kEphSlotKindOffset = 104160;  // 32 change-kind words
constexpr uint32_t kEphSlotStoreSize = 104224;

constexpr int32_t kSlotKindNone = 0;
constexpr int32_t kSlotKindClock = 1;
constexpr int32_t kSlotKindOrbit = 2;
constexpr int32_t kSlotKindBoth = 3;

// Fourteen little-endian words of a broadcast ephemeris at IS-GPS-200 scale.
struct CompactEph {
  uint32_t r[14];
};

struct EphSlotStore {
  uint8_t bytes[kEphSlotStoreSize];
  uint32_t slot_times[kEphSlotCount];  // index tables of Nav_Index_Slots
  uint32_t slot_masks[kEphSlotCount];
  uint32_t orbit_change_mask;
  uint32_t clock_change_mask;
  uint32_t mark_mask;
};

void Nav_Clear_Store(EphSlotStore* st);
// Byte copies out of and into the block; both refuse (0) a range that does not
// lie inside it, else return count.
uint32_t Nav_Read_Store(const EphSlotStore* st, uint32_t offset, uint32_t count, void* dst);
uint32_t Nav_Write_Store(EphSlotStore* st, uint32_t offset, uint32_t count, const void* src);
void Nav_Index_Slots(const EphSlotStore* st, uint32_t times[kEphSlotCount], uint32_t masks[kEphSlotCount]);
// 58 bytes of slot `slot`, SV index 0-31 (cleared first); time 0 for an index out of range.
void Nav_Read_Slot_SV(const EphSlotStore* st, int32_t slot, int32_t sv_index, uint32_t* time, uint8_t out[58]);
int32_t Nav_Get_Slot_Kind(const EphSlotStore* st, int32_t sv, int32_t* kind);
int32_t Nav_Set_Slot_Kind(EphSlotStore* st, int32_t sv, int32_t kind);
void Nav_Reset_Masks(EphSlotStore* st);
void Nav_Set_SV_Change(EphSlotStore* st, int32_t sv, int32_t kind);
int32_t Nav_Get_SV_Change_Kind(const EphSlotStore* st, int32_t sv);
void Nav_Load_Change_Kinds(EphSlotStore* st);
void Nav_Set_SV_Mark(EphSlotStore* st, int32_t sv);
void Nav_Clear_SV_Mark(EphSlotStore* st, int32_t sv);
int32_t Nav_Is_SV_Marked(const EphSlotStore* st, int32_t sv);
int32_t Nav_Count_Slots(const EphSlotStore* st);

// Writes one SV's compact ephemeris into a slot (the loader's side).
int32_t Nav_Put_Slot_SV(EphSlotStore* st, int32_t slot, int32_t sv, const CompactEph* ce);
int32_t Nav_Put_Slot_Time(EphSlotStore* st, int32_t slot, uint32_t start);

void Nav_Expand_Compact_Eph(uint32_t slot_time, const CompactEph* ce, RawEphRecord* out);
int32_t Nav_Find_Ext_Eph(const EphSlotStore* st, int32_t sv, int64_t t, RawEphRecord* out);
int32_t Nav_Get_Ext_Eph(const EphSlotStore* st, const NvImage* nv, int32_t sv, int64_t t, RawEphRecord* out);
int32_t Nav_Check_Ext_Eph(EphSlotStore* st, int32_t sv, double x, double y, double z, double clock_bias, int32_t week,
                          int32_t sow);
int32_t Nav_Check_Aid_Eph(const AidStore* aid, NvImage* nv, int32_t sv, const SvEphemeris* eph, const SvState* state,
                          int32_t week, int32_t sow);
int32_t Nav_Adjust_Eph_Clock(const NvImage* nv, int32_t sv, RawEphRecord* rec);
int32_t Nav_Check_Eph_Age(const NvImage* nv, const NavDataStore* nav, int32_t sv, int64_t t);
