// Full GPS week from the 10-bit broadcast week across rollovers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/le_bytes.h"
#include "engine/store/nv_image.h"
#include "engine/store/week_rollover.h"

namespace {

uint32_t WordWithWeek(uint32_t w10) { return (w10 & 0x3FF) << 14 | 0x1234; }

void StoreWeek(NvImage* nv, uint16_t week) {
  uint8_t* p = Nv_Record(nv, nvl::kWeek);
  Le_Put_U16(p + 4, week);
  Le_Put_U16(p + 6, 0);
  Nv_Seal(nv, nvl::kWeek);
}

TEST(WeekRollover, Sequence) {
  struct Step {
    uint32_t w10;
    uint16_t full;
  };
  struct Case {
    const char* name;
    int stored_week;  // -1: no stored week
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // No stored week: the reference week 2047 (device clock or build date); 1023 -> 1 adds a rollover.
      {"wrap", -1, {{1023, 2047}, {1, 2049}, {2, 2050}}},
      // A stray smaller week is ignored.
      {"stray", -1, {{1000, 2024}, {300, 2024}, {1001, 2025}}},
      // Small weeks are a wrap only from the top of the range.
      {"no wrap from 1017", -1, {{1017, 2041}, {3, 2041}}},
      {"wrap from 1018", -1, {{1018, 2042}, {5, 2053}}},
      {"6 is no wrap", -1, {{1020, 2044}, {6, 2044}}},
      // Stored week 2200 (2 rollovers, lower half).
      {"stored lower", 2200, {{152, 2200}, {600, 2648}, {2, 2648}, {1023, 3071}, {0, 3072}}},
      // Stored week 2047 (1 rollover, upper half): the next small week is one rollover on.
      {"stored upper", 2047, {{1023, 2047}, {0, 2048}}},
      // The first word after a stored upper-half week may already be past the wrap.
      {"stored upper, first word small", 2047, {{2, 2050}}},
      // A word kept across a restart from the week before a rollover that the stored week has passed
      // is that week, before and after the new week's words, and the track stays where it is.
      {"kept from before the rollover", 1024, {{1023, 1023}, {0, 1024}, {1023, 1023}, {1, 1025}}},
      {"kept from before the 2019 rollover", 2048, {{0, 2048}, {1023, 2047}, {0, 2048}}},
      // Any other week that far on is still taken as the weeks gone by (a device long off).
      {"long off", 1600, {{384, 2432}, {385, 2433}}},
  };
  for (const Case& c : cases) {
    NvImage nv;
    Nv_Clear_All(&nv);
    if (c.stored_week >= 0) StoreWeek(&nv, static_cast<uint16_t>(c.stored_week));
    WeekTrack t;
    std::memset(&t, 0xAB, sizeof t);
    Time_Init_Week_Rollover(&t, &nv, 2047);
    EXPECT_EQ(t.last_week, 0) << c.name;
    for (const Step& s : c.steps) {
      EXPECT_EQ(Time_Track_Week_Rollover(&t, WordWithWeek(s.w10)), s.full) << c.name << " w " << s.w10;
    }
  }
}

// The broadcast week followed across each rollover (22 August 1999, 7 April 2019, 21 November
// 2038), from the device clock's week a little before it, and from a week stored before it when
// the first word after power-on is already past it.
TEST(WeekRollover, AcrossEachRollover) {
  const struct {
    int ref_week;
    int stored_week;  // -1: none
    uint32_t w10[4];
    uint16_t full[4];
  } cases[] = {
      {1020, -1, {1022, 1023, 0, 1}, {1022, 1023, 1024, 1025}},
      {2046, -1, {1022, 1023, 0, 1}, {2046, 2047, 2048, 2049}},
      {3070, -1, {1022, 1023, 0, 1}, {3070, 3071, 3072, 3073}},
      {1200, 1023, {1, 2, 3, 4}, {1025, 1026, 1027, 1028}},
      {2400, 2047, {1, 2, 3, 4}, {2049, 2050, 2051, 2052}},
      {2400, 3071, {1, 2, 3, 4}, {3073, 3074, 3075, 3076}},
      // A device first switched on after the last rollover, its clock in 2040.
      {3182, -1, {110, 111, 0, 1}, {3182, 3183, 3183, 3183}},
  };
  for (const auto& c : cases) {
    NvImage nv;
    Nv_Clear_All(&nv);
    if (c.stored_week >= 0) StoreWeek(&nv, static_cast<uint16_t>(c.stored_week));
    WeekTrack t;
    Time_Init_Week_Rollover(&t, &nv, c.ref_week);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Time_Track_Week_Rollover(&t, WordWithWeek(c.w10[k])), c.full[k])
          << "ref " << c.ref_week << " stored " << c.stored_week << " w " << c.w10[k];
    }
  }
}

TEST(WeekRollover, InvalidStoredWeekTakesTheReference) {
  NvImage nv;
  Nv_Clear_All(&nv);
  StoreWeek(&nv, 2200);
  Nv_Invalidate(&nv, nvl::kWeek);
  WeekTrack t;
  Time_Init_Week_Rollover(&t, &nv, 2448);  // December 2026
  EXPECT_EQ(t.rollovers, 2);
  EXPECT_EQ(t.upper_half, 0);
  EXPECT_EQ(t.ref_week, 2448);
}

}  // namespace
