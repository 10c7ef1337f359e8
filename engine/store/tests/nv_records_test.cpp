/*
 * Tests the typed setters and getters that lie over the sealed records: position, drift, last fix,
 * week and fix time, satellite lists, ephemerides and almanacs. A setter checks its arguments and
 * then stores and seals, keeps the earlier record, or invalidates it, and the tests pin down which
 * of these happens for which input. Getters return 1 only for a valid record, so they serve to
 * observe the outcome; a few checks read raw bytes to fix the layout. Tests start from an empty
 * image, and the table-driven ones mostly build a new one per case so that one case cannot
 * influence the next.
 */
#include "engine/store/nv_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "engine/base/le_bytes.h"
#include "engine/store/tests/nv_test_util.h"

using namespace nvl;

namespace {
constexpr uint32_t kT0 = 1300000000u;  // an acceptable GPS-seconds stamp
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Two kinds of refusal both return 0: coordinates out of range or not finite leave the earlier
// position untouched, while flag 0 or an unacceptable stamp invalidates it. The limits lie between
// the values tried, as 1.6 is above pi/2 (about 1.571) and -3.2 is below -pi.
TEST(NvPosition, SetterCases) {
  struct Case {
    const char* name;
    int flag;
    uint32_t stamp;
    double lat, lon, h;
    int result;
    // The position stored first, with latitude 0.7 and source 7, must still be there.
    bool kept;
    // Whether a position can be read afterwards, be it the earlier or the new one.
    bool valid_after;
  };
  const Case cases[] = {
      {"accepted", 1, kT0, 0.1, 0.2, 5.0, 1, false, true},
      {"stamp 0 accepted", 1, 0, 0.1, 0.2, 5.0, 1, false, true},
      {"latitude 1.6", 1, kT0, 1.6, 0.2, 5.0, 0, true, true},
      {"longitude -3.2", 1, kT0, 0.1, -3.2, 5.0, 0, true, true},
      {"NaN latitude", 1, kT0, kNaN, 0.2, 5.0, 0, true, true},
      {"infinite longitude", 1, kT0, 0.1, kInf, 5.0, 0, true, true},
      {"infinite height", 1, kT0, 0.1, 0.2, kInf, 0, true, true},
      {"flag 0", 0, kT0, 0.1, 0.2, 5.0, 0, false, false},
      {"bad stamp", 1, 1000, 0.1, 0.2, 5.0, 0, false, false},
  };
  for (const auto& c : cases) {
    auto nv = Make_Empty_Image();
    // An earlier position has to exist, or a refusal that keeps the record would look the same as
    // one that clears it.
    ASSERT_EQ(Nv_Set_Pos_LLH(nv.get(), 1, 7, kT0, 0.7, -0.3, 12.0), 1);
    EXPECT_EQ(Nv_Set_Pos_LLH(nv.get(), c.flag, 3, c.stamp, c.lat, c.lon, c.h), c.result) << c.name;
    uint8_t src = 0;
    double lat = 0, lon = 0, h = 0;
    EXPECT_EQ(Nv_Get_Pos_LLH(nv.get(), &src, nullptr, &lat, &lon, &h), c.valid_after ? 1 : 0) << c.name;
    if (c.valid_after) {
      EXPECT_EQ(lat, c.kept ? 0.7 : c.lat) << c.name;
      EXPECT_EQ(src, c.kept ? 7 : 3) << c.name;
    }
  }
}

TEST(NvDrift, InvalidStampClearsAndZeroes) {
  auto nv = Make_Empty_Image();
  ASSERT_EQ(Nv_Set_Clk_Drift(nv.get(), 1, kT0, 1.5e-7), 1);
  double d = 0;
  EXPECT_EQ(Nv_Get_Clk_Drift(nv.get(), nullptr, &d), 1);
  EXPECT_DOUBLE_EQ(d, 1.5e-7);
  // Stamp 5 is below the first acceptable one, so the call invalidates the drift stored before and
  // also sets its value to 0; the raw read below looks past the getter to see that.
  EXPECT_EQ(Nv_Set_Clk_Drift(nv.get(), 1, 5, 1.5e-7), 0);
  EXPECT_EQ(Nv_Get_Clk_Drift(nv.get(), nullptr, &d), 0);
  EXPECT_EQ(Le_Get_F64(nv->bytes + kClockDrift.offset + 8), 0.0);

  NvLastFix fix{kT0, 3.5f, {1, 2, 3}, 2e-7};
  ASSERT_EQ(Nv_Set_Last_Fix(nv.get(), 1, &fix), 1);
  NvLastFix out{};
  ASSERT_EQ(Nv_Get_Last_Fix(nv.get(), &out), 1);
  EXPECT_EQ(out.speed, 3.5f);
  EXPECT_EQ(out.velocity[2], 3.0);
  // Flag 0 drops the stored fix even though the data handed in with it is good.
  EXPECT_EQ(Nv_Set_Last_Fix(nv.get(), 0, &fix), 0);
  EXPECT_EQ(Nv_Get_Last_Fix(nv.get(), &out), 0);
}

TEST(NvSbasGeo, SlotRules) {
  auto nv = Make_Empty_Image();
  // The PRN is repeated in value[0] and word[0], so an entry read back shows whose data it holds
  // and not merely that a slot carries the PRN.
  auto put = [&](uint8_t prn, uint32_t stamp) {
    NvSbasGeo g{prn, stamp, {prn * 1.0, 2.0, 3.0}, {prn, 5u, 6u}};
    return Nv_Set_Sbas_Geo(nv.get(), &g);
  };
  EXPECT_EQ(put(120, kT0 + 30), 1);
  // Stored second, so it lies in slot 1, and with the smallest of the three stamps (kT0 + 10) it
  // is the one to be replaced when a fourth PRN arrives.
  EXPECT_EQ(put(124, kT0 + 10), 1);
  EXPECT_EQ(put(126, kT0 + 20), 1);
  NvSbasGeo g{};
  EXPECT_EQ(Nv_Get_Sbas_Geo(nv.get(), 124, &g), 1);
  EXPECT_EQ(g.value[0], 124.0);
  // A fourth PRN takes the slot with the smallest stamp (124).
  EXPECT_EQ(put(129, kT0 + 40), 1);
  EXPECT_EQ(Nv_Get_Sbas_Geo(nv.get(), 124, &g), 0);
  EXPECT_EQ(Nv_Get_Sbas_Geo(nv.get(), 129, &g), 1);
  EXPECT_EQ(g.word[0], 129u);
  EXPECT_EQ(nv->bytes[kSbasGeo.offset + 5], 129);  // slot 1 (PRN byte at 0x0111)
  // Same PRN updates its own slot.
  EXPECT_EQ(put(120, kT0 + 50), 1);
  EXPECT_EQ(Nv_Get_Sbas_Geo(nv.get(), 120, &g), 1);
  EXPECT_EQ(g.stamp, kT0 + 50);
  // PRN 119 clears all three slots.
  EXPECT_EQ(put(119, kT0), 0);
  for (uint8_t prn : {120, 126, 129}) EXPECT_EQ(Nv_Get_Sbas_Geo(nv.get(), prn, &g), 0);
  EXPECT_EQ(nv->bytes[kSbasGeo.offset + 4], 0);
  // The next store starts from an empty record.
  EXPECT_EQ(put(138, kT0), 1);
  EXPECT_EQ(nv->bytes[kSbasGeo.offset + 4], 138);
}

TEST(NvLongEphTime, SlotRules) {
  auto nv = Make_Empty_Image();
  // Three entries fill the record. SV 6 holds the oldest time, kT0 + 50, so a new satellite has to
  // beat that time to get a place: 50 is refused as equal, 60 replaces SV 6.
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 5, kT0 + 100), 1);
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 6, kT0 + 50), 1);
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 7, kT0 + 200), 1);
  // Full: a time not newer than the oldest is not stored.
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 8, kT0 + 50), 0);
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 8, kT0 + 60), 1);
  uint32_t t = 0;
  EXPECT_EQ(Nv_Get_Long_Eph_Time(nv.get(), 6, &t), 0);
  EXPECT_EQ(Nv_Get_Long_Eph_Time(nv.get(), 8, &t), 1);
  EXPECT_EQ(t, kT0 + 60);
  // An SV number above 32 returns 0 and empties the record too, which the lookup of SV 5, stored
  // as the first entry, shows next.
  EXPECT_EQ(Nv_Set_Long_Eph_Time(nv.get(), 33, kT0), 0);
  EXPECT_EQ(Nv_Get_Long_Eph_Time(nv.get(), 5, &t), 0);
}

TEST(NvWeekTime, Rules) {
  auto nv = Make_Empty_Image();
  // One call fills two records, the week at 0x01B4 and the time of week at 0x01C0, each under its
  // own checksum.
  EXPECT_EQ(Nv_Set_Week_TOW(nv.get(), 1, 3, 0, 2300, 1000.5), 1);
  EXPECT_EQ(Nv_Check(nv.get(), kWeek), 1);
  EXPECT_EQ(Le_Get_U16(nv->bytes + 0x01B4), 2300);
  EXPECT_EQ(Le_Get_F64(nv->bytes + 0x01C0), 1000.5);
  // Half a second past the 604800 seconds of a week is refused, and so is NaN, for which an
  // ordinary greater-than test would be false.
  EXPECT_EQ(Nv_Set_Week_TOW(nv.get(), 1, 3, 0, 2300, 604800.5), 0);
  EXPECT_EQ(Nv_Set_Week_TOW(nv.get(), 1, 3, 0, 2300, kNaN), 0);
  // Clearing both records counts as success here and returns 1, whereas Nv_Set_Pos_LLH returns 0
  // for flag 0.
  EXPECT_EQ(Nv_Set_Week_TOW(nv.get(), 0, 0, 0, 2300, 0.0), 1);
  EXPECT_EQ(Nv_Check(nv.get(), kWeek), 0);
  EXPECT_EQ(Nv_Check(nv.get(), kWeekTime), 0);
}

// Each refused case changes one argument of the accepted one. Week 1024 is refused here although a
// stamp from that week passes Nv_Time_Valid. The cases share one image, so the order counts: the
// check after the loop sees what the last case, grade 0, left behind.
TEST(NvFixTime, Rules) {
  auto nv = Make_Empty_Image();
  struct Case {
    int week;
    double tow;
    uint32_t grade;
    double drift;
    int result;
  } cases[] = {
      {2300, 1000.0, 5, 1e-7, 1}, {1024, 1000.0, 5, 1e-7, 0}, {2300, -1.0, 5, 1e-7, 0},
      {2300, 1000.0, 5, 4e-6, 0}, {2300, 1000.0, 5, kNaN, 0}, {2300, 1000.0, 0, 1e-7, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(Nv_Set_Fix_Time(nv.get(), c.week, c.tow, c.grade, 0.25, 77, c.drift), c.result) << c.week;
  }
  EXPECT_EQ(Nv_Check(nv.get(), kFixTime), 0);  // the last case invalidated it
  ASSERT_EQ(Nv_Set_Fix_Time(nv.get(), 2300, 1000.0, 5, 0.25, 77, 1e-7), 1);
  NvFixTime ft{};
  ASSERT_EQ(Nv_Get_Fix_Time(nv.get(), &ft), 1);
  // The fifth argument is subtracted from the time of week before storing: 1000.0 - 0.25 = 999.75,
  // which a double holds exactly.
  EXPECT_EQ(ft.tow, 999.75);
  EXPECT_EQ(ft.tick, 77u);
}

// Array index i stands for SV i + 1, so levels 45, 40 and 30 at indexes 9, 3 and 30 give the list
// 10, 4, 31. Index 20 has the highest level, 50, but is left out because its flag is 0.
TEST(NvSvList, StrongestFirst) {
  auto nv = Make_Empty_Image();
  uint8_t levels[32] = {}, flags[32] = {};
  levels[3] = 40;
  flags[3] = 1;
  levels[9] = 45;
  flags[9] = 1;
  levels[20] = 50;
  flags[20] = 0;  // not flagged
  levels[30] = 30;
  flags[30] = 1;
  ASSERT_EQ(Nv_Set_SV_List(nv.get(), 2300, 10.0, levels, flags), 1);
  NvSvList l{};
  ASSERT_EQ(Nv_Get_SV_List(nv.get(), &l), 1);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.sv[0], 10);
  EXPECT_EQ(l.sv[1], 4);
  EXPECT_EQ(l.sv[2], 31);
  EXPECT_EQ(l.level[0], 45);
  uint8_t none[32] = {};
  // With no satellite flagged there is nothing to store; the call returns 0 and the earlier list
  // is gone rather than kept.
  EXPECT_EQ(Nv_Set_SV_List(nv.get(), 2300, 10.0, levels, none), 0);
  EXPECT_EQ(Nv_Get_SV_List(nv.get(), &l), 0);
}

namespace {

// Builds the 24 data words of subframes 1 to 3 (words 3 to 10 of each), 24 bits apiece without
// parity. The issue number is written in three places, one per subframe, because a consistent set
// has to carry the same value in each.
RawEphRecord Sample_Eph(uint32_t week10, uint32_t iode, uint32_t health6) {
  RawEphRecord rec{};
  rec.gps_seconds = static_cast<int32_t>(kT0);
  RawEphWords& w = rec.eph;
  for (int i = 0; i < 24; ++i) w.words[i] = 0x010203u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu;
  // The 10-bit week fills the top of the word and the 6-bit health sits above the two lowest bits,
  // which hold the upper bits of IODC and stay 0. Week 200 gives 200 << 14 = 0x320000.
  w.words[Eph_Word_Index(1, 3)] = (week10 << 14) | (health6 << 2);
  w.words[Eph_Word_Index(1, 8)] = (iode << 16) | 0x1234;  // IODC low byte, toc
  w.words[Eph_Word_Index(2, 3)] = (iode << 16) | 0x0042;
  w.words[Eph_Word_Index(3, 10)] = (iode << 16) | 0x0100;
  return rec;
}

}  // namespace

TEST(NvEph, PutRules) {
  auto nv = Make_Empty_Image();
  Le_Put_U32(Nv_Record(nv.get(), kEphInvalidMask), 0);
  const RawEphRecord a = Sample_Eph(200, 17, 0);
  // Bit sv - 1 belongs to a satellite, so bit 4 is SV 5. Storing a new ephemeris for it must clear
  // this bit.
  Le_Put_U32(Nv_Record(nv.get(), kEphInvalidMask), 1u << 4);
  EXPECT_EQ(Nv_Get_Eph(nv.get(), 5, nullptr), 0);
  ASSERT_EQ(Nv_Put_Eph(nv.get(), 5, 0, &a), 1);
  EXPECT_EQ(Nv_Get_Eph_Invalid_Mask(nv.get()), 0u);  // cleared after a store
  RawEphRecord back{};
  ASSERT_EQ(Nv_Get_Eph(nv.get(), 5, &back), 1);
  EXPECT_EQ(back.gps_seconds, static_cast<int32_t>(kT0));
  EXPECT_EQ(0, std::memcmp(back.eph.words, a.eph.words, sizeof a.eph.words));

  // An identical ephemeris leaves record and invalid bit unchanged.
  uint8_t before[kEphSize];
  std::memcpy(before, Nv_Record(nv.get(), Eph(5)), kEphSize);
  // Only the collection time differs. That does not make it a new ephemeris, so the call returns 0
  // and the record keeps the earlier time as well.
  RawEphRecord later = a;
  later.gps_seconds += 999;
  EXPECT_EQ(Nv_Put_Eph(nv.get(), 5, 0, &later), 0);
  EXPECT_EQ(0, std::memcmp(before, Nv_Record(nv.get(), Eph(5)), kEphSize));

  // A store needs a change of issue, week or health verdict against set a. Health code 2 changes
  // the verdict and code 1 does not, so the raw health bits alone do not decide.
  struct Case {
    const char* name;
    RawEphRecord w;
    int stored;
  } cases[] = {
      {"new IODE", Sample_Eph(200, 18, 0), 1},
      {"new week", Sample_Eph(201, 17, 0), 1},
      {"health verdict changes", Sample_Eph(200, 17, 2), 1},
      {"health code changes, verdict same", Sample_Eph(200, 17, 1), 0},
  };
  for (const auto& c : cases) {
    auto img = Make_Empty_Image();
    ASSERT_EQ(Nv_Put_Eph(img.get(), 5, 0, &a), 1);
    EXPECT_EQ(Nv_Put_Eph(img.get(), 5, 0, &c.w), c.stored) << c.name;
  }
  // Clear zeroes and invalidates; SV outside 1-32 is refused.
  EXPECT_EQ(Nv_Put_Eph(nv.get(), 5, 1, nullptr), 1);
  EXPECT_EQ(Nv_Get_Eph(nv.get(), 5, nullptr), 0);
  EXPECT_EQ(Nv_Put_Eph(nv.get(), 0, 0, &a), 0);
  EXPECT_EQ(Nv_Put_Eph(nv.get(), 33, 0, &a), 0);
  EXPECT_EQ(Nv_Get_Eph(nv.get(), 33, nullptr), 0);
}

TEST(NvEph, ClockTerms) {
  auto nv = Make_Empty_Image();
  RawEphRecord rec = Sample_Eph(2300 % 1024, 3, 0);
  RawEphWords& w = rec.eph;
  // toe is the upper 16 bits of the word in units of 16 s, so 1000 means 16000 s.
  w.words[Eph_Word_Index(2, 10)] = (1000u << 8);      // toe = 16000 s
  // All 16 bits set is -1 in two's complement, and one count is 2^-43.
  w.words[Eph_Word_Index(1, 9)] = 0xFFFF;             // af1 = -1 count
  // Only the sign bit of the 22-bit field is set: -2^21 counts of 2^-31 give -2^-10.
  w.words[Eph_Word_Index(1, 10)] = (0x200000u << 2);  // af0 = -2^21 counts
  rec.gps_seconds = 2300 * 604800 + 5000;
  ASSERT_EQ(Nv_Put_Eph(nv.get(), 9, 0, &rec), 1);
  double ref = 0, af1 = 0, af0 = 0;
  ASSERT_EQ(Nv_Get_Eph_Clock(nv.get(), 9, &ref, &af1, &af0), 1);
  EXPECT_EQ(ref, 2300.0 * 604800 + 16000);
  EXPECT_EQ(af1, -std::ldexp(1.0, -43));
  EXPECT_EQ(af0, -std::ldexp(1.0, -10));
  // The toe is dated in the week nearest the set's collection: the week word is the week the set
  // was sent in, which is not the toe's at a week's turn (and at the 1024-week rollovers).
  const struct {
    int sent_week;      // full; stored modulo 1024
    int toe;            // s
    int64_t collected;  // GPS s
    int64_t want;       // GPS s of the toe
  } turns[] = {
      {2300, 0, 2300LL * 604800 + 603000, 2301LL * 604800},            // sent at 23:30 for 00:00
      {2301, 0, 2301LL * 604800 + 600, 2301LL * 604800},               // the same set after the turn
      {2300, 0, 2301LL * 604800 + 40, 2301LL * 604800},                // sent before, collected after
      {2301, 604784, 2301LL * 604800 + 30, 2301LL * 604800 - 16},      // a toe just before the turn
      {3071, 0, 3071LL * 604800 + 603000, 3072LL * 604800},            // the 2038 rollover
      {2047, 7200, 2047LL * 604800 + 604790, 2048LL * 604800 + 7200},  // the 2019 rollover
      {2300, 16000, 2300LL * 604800 + 5000, 2300LL * 604800 + 16000},  // a plain set
  };
  for (const auto& c : turns) {
    RawEphRecord r = Sample_Eph(c.sent_week % 1024, 3, 0);
    r.eph.words[Eph_Word_Index(2, 10)] = static_cast<uint32_t>(c.toe / 16) << 8;
    r.gps_seconds = static_cast<int32_t>(c.collected);
    auto img = Make_Empty_Image();
    ASSERT_EQ(Nv_Put_Eph(img.get(), 9, 0, &r), 1);
    ASSERT_EQ(Nv_Get_Eph_Clock(img.get(), 9, &ref, &af1, &af0), 1);
    EXPECT_EQ(ref, static_cast<double>(c.want)) << "week " << c.sent_week << " toe " << c.toe << " at " << c.collected;
  }
  // A time word outside weeks 1024-3071 gives nothing.
  rec.gps_seconds = 1000;
  // The store accepts a record with such a time; only the clock getter refuses it, since it cannot
  // settle the full week without a usable collection time.
  ASSERT_EQ(Nv_Put_Eph(nv.get(), 10, 0, &rec), 1);
  EXPECT_EQ(Nv_Get_Eph_Clock(nv.get(), 10, &ref, &af1, &af0), 0);
}

// The week decides first and toa only within the same week: week 101 with toa 0x10 replaces week
// 100 with 0x20, while week 99 with 0x30 does not. A changed health verdict is stored even when
// week and toa are equal.
TEST(NvAlm, PutRules) {
  RawAlmRecord base{static_cast<int32_t>(kT0), 0, 100, {0x110000, 0x20ABCD, 0x000000, 1, 2, 3, 4, 5}};  // toa 0x20
  struct Case {
    const char* name;
    int16_t week;
    uint32_t toa;
    uint32_t health;
    int stored;
  } cases[] = {
      {"same", 100, 0x20, 0, 0},
      {"newer week", 101, 0x10, 0, 1},
      {"older week", 99, 0x30, 0, 0},
      {"same week newer toa", 100, 0x21, 0, 1},
      {"same week older toa", 100, 0x1F, 0, 0},
      {"health verdict changes", 100, 0x20, 3, 1},
  };
  for (const auto& c : cases) {
    auto nv = Make_Empty_Image();
    ASSERT_EQ(Nv_Put_Alm(nv.get(), 3, 0, &base), 1);
    RawAlmRecord a = base;
    a.week = c.week;
    // toa is the top byte of this word; the lower 16 bits stay as in base, so toa is all that
    // changes in it.
    a.words[1] = (c.toa << 16) | 0xABCD;
    a.words[2] = c.health;
    EXPECT_EQ(Nv_Put_Alm(nv.get(), 3, 0, &a), c.stored) << c.name;
  }
  auto nv = Make_Empty_Image();
  ASSERT_EQ(Nv_Put_Alm(nv.get(), 32, 0, &base), 1);
  RawAlmRecord out{};
  ASSERT_EQ(Nv_Get_Alm(nv.get(), 32, &out), 1);
  EXPECT_EQ(out.week, 100);
  EXPECT_EQ(out.words[1], 0x20ABCDu);
  EXPECT_EQ(Nv_Put_Alm(nv.get(), 32, 1, nullptr), 1);
  EXPECT_EQ(Nv_Get_Alm(nv.get(), 32, nullptr), 0);
}

TEST(NvMisc, UsableMasksClockSet) {
  auto nv = Make_Empty_Image();
  uint8_t usable[32] = {};
  EXPECT_EQ(Nv_Get_SV_Usable(nv.get(), usable), 0);
  usable[0] = 1;
  // The record keeps one bit per satellite, index 0 in bit 0 and index 31 in bit 31, hence
  // 0x80000001. A 5 therefore comes back as 1.
  usable[31] = 5;
  ASSERT_EQ(Nv_Set_SV_Usable(nv.get(), usable), 1);
  EXPECT_EQ(Le_Get_U32(nv->bytes + kSvUsable.offset + 4), 0x80000001u);
  uint8_t back[32];
  ASSERT_EQ(Nv_Get_SV_Usable(nv.get(), back), 1);
  EXPECT_EQ(back[31], 1);

  const uint32_t masks[3] = {1, 2, 3};
  Nv_Set_SV_Masks(nv.get(), masks);
  uint32_t mb[3] = {};
  ASSERT_EQ(Nv_Get_SV_Masks(nv.get(), mb), 1);
  EXPECT_EQ(mb[2], 3u);

  ASSERT_EQ(Nv_Set_Clock_Set_Time(nv.get(), 2300, 86400, 9, 0.5), 1);
  // The time is stored in Unix seconds: 315964800 is the start of GPS time, 6 January 1980, so the
  // sum is 1707091200. The getter takes the offset off again to return week and seconds, and
  // accepts null for outputs not wanted.
  EXPECT_EQ(Le_Get_U32(nv->bytes + kClockSet.offset + 4), 2300u * 604800u + 86400u + 315964800u);
  int week = 0;
  uint32_t sec = 0;
  ASSERT_EQ(Nv_Get_Clock_Set_Time(nv.get(), &week, &sec, nullptr, nullptr), 1);
  EXPECT_EQ(week, 2300);
  EXPECT_EQ(sec, 86400u);
}
