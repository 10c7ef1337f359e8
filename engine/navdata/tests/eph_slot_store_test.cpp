// Store of extended ephemerides: layout, lookups by time, clock substitution,
// cross-checks against the broadcast orbit and the bad-prediction age.
#include "engine/navdata/tests/compact_eph_builder.h"
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/base/le_bytes.h"
#include "engine/navdata/eph_aid.h"
#include "engine/navmsg/nav_subframe.h"

namespace {

// Drives a byte block of time slots, each with one compact ephemeris per SV, from the entries of a
// broadcast navigation file. Ephemerides are packed into slots, looked up by GPS second, expanded
// to raw words and decoded again for comparison with the file. A change kind per SV, kept in the
// block and mirrored in masks, decides whether a lookup may hand out a prediction and whether it
// needs the broadcast clock from the non-volatile image. The last tests show how a bad prediction
// is recorded and how long that record counts.
constexpr double kPi = 3.1415926535898;
constexpr uint32_t kWeekStart = 1590u * 604800u;
// 1590 * 604800 + 345600 = 961977600, which still fits the signed 32-bit gps_seconds it is cast
// to.
constexpr uint32_t kSlot0 = kWeekStart + 4 * 86400;  // Thursday 00:00, the day of brdc1820

class EphSlotStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
  }
  // Parsed once and shared by the tests of this class, so a test that wants other values alters
  // its own copy of an entry.
  static inline Brdc brdc{"brdc1820.10n"};
  NavStageRig rig;
  EphSlotStore* st() { return rig.slots.get(); }
  // Slot 0 at the file's day with the first ephemeris of each SV; slot 1 six hours later.
  void Fill(int slots = 2) {
    // The slots get identical ephemerides, so a lookup reveals the slot it used by its time stamp
    // and not by its orbit. An SV absent from the file has sv 0 in its entry and is skipped.
    for (int i = 0; i < slots; ++i) {
      Nav_Put_Slot_Time(st(), i, kSlot0 + kEphSlotSpacing * static_cast<uint32_t>(i));
      for (int sv = 1; sv <= 32; ++sv)
        if (brdc.first[sv - 1].sv) {
          const CompactEph ce = Compact_From(brdc.first[sv - 1]);
          Nav_Put_Slot_SV(st(), i, sv, &ce);
        }
    }
    Nav_Reset_Masks(st());
  }
};

TEST_F(EphSlotStoreTest, LayoutOfTheBlock) {
  static_assert(kEphSlotKindOffset == kEphSlotCount * kEphSlotBytes);
  static_assert(kEphSlotStoreSize == kEphSlotKindOffset + 64);
  Fill(1);
  const CompactEph ce = Compact_From(brdc.first[4]);
  // A slot opens with its 4-byte time, followed by 58 bytes per SV, so SV 5 starts at 4 + 4 * 58 =
  // 236. The words r[] lead the record, which puts r[10] at byte 40; byte 56 is the SV number and
  // byte 57 the valid flag.
  const uint8_t* p = st()->bytes + 4 + 58 * 4;  // slot 0, SV 5
  EXPECT_EQ(Le_Get_U32(st()->bytes), kSlot0);
  EXPECT_EQ(Le_Get_U32(p + 40), ce.r[10]);  // sqrt A is R10
  EXPECT_EQ(p[56], 5);
  EXPECT_EQ(p[57], 1);
  EXPECT_EQ(st()->slot_times[0], kSlot0);
  EXPECT_TRUE(st()->slot_masks[0] & (1u << 4));
  EXPECT_EQ(Nav_Count_Slots(st()), 1);
  uint32_t t = 0;
  uint8_t out[58];
  // This reader counts SVs from 0, so 4 means SV 5, whereas Nav_Put_Slot_SV takes the SV number
  // itself. For slot 56 it still overwrites both outputs, with time 0 and SV number 0.
  Nav_Read_Slot_SV(st(), 0, 4, &t, out);
  EXPECT_EQ(t, kSlot0);
  EXPECT_EQ(out[56], 5);
  Nav_Read_Slot_SV(st(), 56, 4, &t, out);
  EXPECT_EQ(t, 0u);
  EXPECT_EQ(out[56], 0);
}

TEST_F(EphSlotStoreTest, ExpandedCompactEphemerisDecodesToTheBroadcastValues) {
  for (int sv = 1; sv <= 32; ++sv) {
    const NavEncEph& e = brdc.first[sv - 1];
    if (!e.sv) continue;
    const CompactEph ce = Compact_From(e);
    RawEphRecord rec{};
    Nav_Expand_Compact_Eph(kSlot0, &ce, &rec);
    EXPECT_EQ(rec.gps_seconds, static_cast<int32_t>(kSlot0));
    SvEphemeris d{};
    ASSERT_EQ(Nav_Decode_Eph_Words(1590, 4 * 86400, &rec, &d), 1) << sv;
    EXPECT_EQ(d.week, 1590);
    // Each tolerance is one unit of the field's scale in the broadcast message, for example 2^-19
    // for sqrt A. Angles are sent in semicircles, hence the factor kPi. The toe and toc below must
    // match exactly.
    EXPECT_NEAR(d.sqrt_a, e.sqrt_a, std::ldexp(1.0, -19));
    EXPECT_NEAR(d.e, e.e, std::ldexp(1.0, -33));
    EXPECT_NEAR(d.m0, e.m0, std::ldexp(kPi, -31));
    EXPECT_NEAR(d.i0, e.i0, std::ldexp(kPi, -31));
    EXPECT_NEAR(d.omega0, e.omega0, std::ldexp(kPi, -31));
    EXPECT_NEAR(d.omega, e.omega, std::ldexp(kPi, -31));
    EXPECT_NEAR(d.omega_dot, e.omega_dot, std::ldexp(kPi, -43));
    EXPECT_NEAR(d.idot, e.idot, std::ldexp(kPi, -43));
    EXPECT_NEAR(d.af0, e.af0, std::ldexp(1.0, -31) + 1e-12);
    EXPECT_NEAR(d.af1, e.af1, std::ldexp(1.0, -43) + 1e-18);
    EXPECT_NEAR(d.crs, e.crs, std::ldexp(1.0, -5));
    EXPECT_NEAR(d.cuc, e.cuc, std::ldexp(1.0, -29));
    EXPECT_NEAR(d.cic, e.cic, std::ldexp(1.0, -29));
    EXPECT_NEAR(d.tgd, e.tgd, std::ldexp(1.0, -31));
    EXPECT_EQ(d.toe, e.toe);
    EXPECT_EQ(d.toc, e.toc);
    // Just the low 8 bits of the issue number survive the compact form, so the decoded IODC is
    // compared with the masked IODE. The shift by 16 below picks the top 8 bits of a 24-bit
    // message word.
    EXPECT_EQ(d.iodc, e.iode & 0xFF);
    EXPECT_EQ(static_cast<int>(rec.eph.words[23] >> 16), e.iode & 0xFF);  // IODE of subframe 3
  }
}

TEST_F(EphSlotStoreTest, EmptyStoreAnswersNothing) {
  RawEphRecord rec{};
  // 0 and 33 lie just outside the valid SV numbers 1 to 32 and must be refused like an empty
  // entry.
  for (int sv = 0; sv <= 33; ++sv) {
    EXPECT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), sv, kSlot0 + 100, &rec), 0);
    EXPECT_EQ(Nav_Get_SV_Change_Kind(st(), sv), 0);
  }
  EXPECT_EQ(Nav_Count_Slots(st()), 0);
  int32_t kind = 9;
  // The return value is a status and the kind goes to the pointer, unlike Nav_Get_SV_Change_Kind,
  // which returns the kind itself.
  EXPECT_EQ(Nav_Get_Slot_Kind(st(), 0, &kind), 0);
  EXPECT_EQ(Nav_Get_Slot_Kind(st(), 33, &kind), 0);
}

struct LookupCase {
  int64_t dt;  // from slot 1's start
  bool harmonics;
  int expect;
};

TEST_F(EphSlotStoreTest, LookupWindowOfASlot) {
  // Times count from slot 1. With dt -1 the lookup is 21599 s into slot 0, so slot 0 answers; at
  // 21600 slot 1 still does, as the limit is inclusive. An ephemeris whose six harmonic terms are
  // all zero is good for 900 s instead.
  const LookupCase cases[] = {
      {-1, true, 1},                                        // slot 0 still covers it
      {0, true, 1},    {21600, true, 1}, {21601, true, 0},  // beyond 6 h of the last slot
      {900, false, 1},                                      // no harmonic terms: 900 s only
      {901, false, 0},
  };
  for (const LookupCase& c : cases) {
    NavStageRig r;
    for (int i = 0; i < 2; ++i) {
      Nav_Put_Slot_Time(r.slots.get(), i, kSlot0 + kEphSlotSpacing * i);
      NavEncEph e = brdc.first[1];
      if (!c.harmonics) e.crs = e.cuc = e.cus = e.cic = e.cis = e.crc = 0;
      const CompactEph ce = Compact_From(e);
      Nav_Put_Slot_SV(r.slots.get(), i, 2, &ce);
    }
    RawEphRecord rec{};
    const int64_t t = kSlot0 + kEphSlotSpacing + c.dt;
    EXPECT_EQ(Nav_Find_Ext_Eph(r.slots.get(), 2, t, &rec), c.expect) << c.dt << " " << c.harmonics;
    if (c.expect) {
      // The stamp is the start of the slot that answered, which proves the right one was picked
      // although both hold the same ephemeris.
      EXPECT_EQ(rec.gps_seconds, c.dt < 0 ? int32_t(kSlot0) : int32_t(kSlot0 + kEphSlotSpacing));
    }
  }
}

TEST_F(EphSlotStoreTest, RecordOfAnotherSvNumberOrInvalidFlagDoesNotCount) {
  Fill(1);
  RawEphRecord rec{};
  ASSERT_EQ(Nav_Find_Ext_Eph(st(), 5, kSlot0 + 10, &rec), 1);
  uint8_t b = 6;
  Nav_Write_Store(st(), 4 + 58 * 4 + 56, 1, &b);
  EXPECT_EQ(Nav_Find_Ext_Eph(st(), 5, kSlot0 + 10, &rec), 0);
  // The right SV number goes back first, so that the flag alone can cause the second refusal. A
  // flag of 2 is refused, so being non-zero is not enough.
  b = 5;
  Nav_Write_Store(st(), 4 + 58 * 4 + 56, 1, &b);
  b = 2;
  Nav_Write_Store(st(), 4 + 58 * 4 + 57, 1, &b);
  EXPECT_EQ(Nav_Find_Ext_Eph(st(), 5, kSlot0 + 10, &rec), 0);
}

struct BoundsCase {
  uint32_t offset, count, expect;
};

TEST_F(EphSlotStoreTest, ReadsAndWritesStayInsideTheBlock) {
  // A request that does not fit whole moves nothing and returns 0; there is no partial copy. The
  // last two rows guard the range check against 32-bit wrap: 0xFFFFFFF0 + 0x20 would give 0x10,
  // which looks like a small offset.
  const BoundsCase cases[] = {
      {0, 4, 4},
      {kEphSlotStoreSize - 2, 2, 2},
      {kEphSlotStoreSize - 2, 3, 0},
      {kEphSlotStoreSize, 0, 0},
      {kEphSlotStoreSize + 1, 1, 0},
      {1, 0xFFFFFFFFu, 0},
      {0xFFFFFFF0u, 0x20, 0},
  };
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const BoundsCase& c : cases) {
    // An accepted count must fit buf, as the bytes are really copied. Refused counts may be huge,
    // since the call has to return before it touches buf.
    if (c.count > sizeof buf && c.expect) continue;
    EXPECT_EQ(Nav_Write_Store(st(), c.offset, c.count, buf), c.expect) << c.offset << "+" << c.count;
    EXPECT_EQ(Nav_Read_Store(st(), c.offset, c.count, buf), c.expect) << c.offset << "+" << c.count;
  }
}

TEST_F(EphSlotStoreTest, ChangeKindsAndMasks) {
  for (int kind = 0; kind <= 3; ++kind) {
    NavStageRig r;
    EXPECT_EQ(Nav_Set_Slot_Kind(r.slots.get(), 7, kind), 1);
    EXPECT_EQ(Nav_Get_SV_Change_Kind(r.slots.get(), 7), kind);
    int32_t k = -1;
    EXPECT_EQ(Nav_Get_Slot_Kind(r.slots.get(), 7, &k), 1);
    EXPECT_EQ(k, kind);
    // The kinds take two bytes per SV after the slots, so SV 7 is at (7 - 1) * 2 = 12, with the
    // second byte left 0.
    EXPECT_EQ(r.slots->bytes[kEphSlotKindOffset + 12], kind);
    EXPECT_EQ(r.slots->bytes[kEphSlotKindOffset + 13], 0);
    // Kinds survive in the block; the masks come back from it.
    Nav_Reset_Masks(r.slots.get());
    EXPECT_EQ(Nav_Get_SV_Change_Kind(r.slots.get(), 7), 0);
    Nav_Load_Change_Kinds(r.slots.get());
    EXPECT_EQ(Nav_Get_SV_Change_Kind(r.slots.get(), 7), kind);
  }
  // Kinds run from 0 to 3; a stored 9 is read back as 0.
  uint8_t odd = 9;
  Nav_Write_Store(st(), kEphSlotKindOffset, 1, &odd);
  int32_t k = -1;
  Nav_Get_Slot_Kind(st(), 1, &k);
  EXPECT_EQ(k, 0);
  // SV 32 uses the top bit of the 32-bit mask. SV 33 has no bit, and the mask must stay 0 rather
  // than have another SV's bit set.
  Nav_Set_SV_Mark(st(), 32);
  EXPECT_EQ(Nav_Is_SV_Marked(st(), 32), 1);
  Nav_Clear_SV_Mark(st(), 32);
  EXPECT_EQ(Nav_Is_SV_Marked(st(), 32), 0);
  Nav_Set_SV_Mark(st(), 33);
  EXPECT_EQ(st()->mark_mask, 0u);
}

// Broadcast ephemeris of an SV stored in the non-volatile image with a given clock.
void Store_Broadcast(NvImage* nv, NavEncEph e, double af0, double af1, int32_t time) {
  e.af0 = af0;
  e.af1 = af1;
  RawEphRecord rec = Expected_Raw(e, 600);
  rec.gps_seconds = time;
  Nv_Put_Eph(nv, e.sv, 1, nullptr);
  ASSERT_EQ(Nv_Put_Eph(nv, e.sv, 0, &rec), 1);
}

// Reads the clock bias back through the decoder, so the result is rounded to 2^-31 s, about
// 4.7e-10, which the 1e-9 tolerances of the callers allow for.
double Af0_Of(const RawEphRecord& rec) {
  SvEphemeris d{};
  Nav_Decode_Eph_Words(1590, 4 * 86400, &rec, &d);
  return d.af0;
}

TEST_F(EphSlotStoreTest, ClockKindNeedsTheBroadcastClock) {
  Fill();
  const int sv = brdc.first[2].sv;
  // A missing SV would leave 0 here, and the rest of the test would run on an empty entry.
  ASSERT_EQ(sv, 3);
  Nav_Set_Slot_Kind(st(), sv, kSlotKindClock);
  RawEphRecord rec{};
  EXPECT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), sv, kSlot0 + 100, &rec), 0);
  // A broadcast clock at the file's toe: the prediction carries it.
  const NavEncEph& e = brdc.first[2];
  Store_Broadcast(rig.nv.get(), e, 1.0e-4, 1.0e-11, static_cast<int32_t>(kSlot0));
  ASSERT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), sv, kSlot0 + 100, &rec), 1);
  // The broadcast clock is carried to the prediction's toc as af0 + af1 * dt, because a clock bias
  // is valid at its own reference time.
  const double dt = e.toc - e.toe;  // toc of the prediction minus T (the broadcast toe)
  EXPECT_NEAR(Af0_Of(rec), 1.0e-4 + 1.0e-11 * dt, 1e-9);
  // Orbit kinds give nothing even with a clock.
  Nav_Set_Slot_Kind(st(), sv, kSlotKindOrbit);
  EXPECT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), sv, kSlot0 + 100, &rec), 0);
}

TEST_F(EphSlotStoreTest, SubstitutedClockThatDoesNotFitLeavesThePredictionsOwn) {
  Fill();
  const NavEncEph& e = brdc.first[2];
  // A drift that fits af1 over two days; then with a bias that pushes af0 beyond 22 bits.
  Store_Broadcast(rig.nv.get(), e, 0.0, 3.0e-9, static_cast<int32_t>(kSlot0));
  NavEncEph far = e;
  // Moves toc two days on, unless that passes 604784, the last multiple of 16 s in a week. From
  // Thursday 00:00 it becomes 345600 + 172800 = 518400.
  far.toc = e.toc + 2 * 86400 > 604784 ? e.toc : e.toc + 2 * 86400;
  const CompactEph ce = Compact_From(far);
  Nav_Put_Slot_SV(st(), 1, 3, &ce);
  RawEphRecord rec{};
  ASSERT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), 3, kSlot0 + kEphSlotSpacing + 10, &rec), 1);
  // No kind is set here, so kind 0 takes the broadcast clock as well. The bias is 3.0e-9 * 172800
  // = 5.18e-4 s, inside the 22-bit range of 2^-10 s, about 9.77e-4. Rounding af1 by half of 2^-43
  // moves it by up to 9.8e-9, hence the wide tolerance.
  EXPECT_NEAR(Af0_Of(rec), 3.0e-9 * 2 * 86400, 1e-8);  // fits: substituted (af1 quantised)
  Store_Broadcast(rig.nv.get(), e, 9.0e-4, 3.0e-9, static_cast<int32_t>(kSlot0));
  ASSERT_EQ(Nav_Get_Ext_Eph(st(), rig.nv.get(), 3, kSlot0 + kEphSlotSpacing + 10, &rec), 1);
  EXPECT_NEAR(Af0_Of(rec), e.af0, 1e-9);  // 1.42 ms does not fit: own clock
}

struct CrossCase {
  double dpos;  // m along x
  double dclk;  // s
  int kind;
};

TEST_F(EphSlotStoreTest, CrossCheckAgainstBroadcastRecordsTheChangeKind) {
  // The limits lie between 999 and 1001 m and between 2.9e-7 and 3.1e-7 s. A clock miss gives 1
  // and an orbit miss 2, and both together add up to 3.
  const CrossCase cases[] = {
      {0, 0, 0}, {999, 2.9e-7, 0}, {1001, 0, 2}, {0, 3.1e-7, 1}, {1500, 5e-7, 3},
  };
  const int sv = 6;
  const int32_t sow = 4 * 86400 + 1800;
  for (const CrossCase& c : cases) {
    NavStageRig r;
    Nav_Put_Slot_Time(r.slots.get(), 0, kSlot0);
    const CompactEph ce = Compact_From(brdc.first[sv - 1]);
    Nav_Put_Slot_SV(r.slots.get(), 0, sv, &ce);
    RawEphRecord rec{};
    // The reference state is computed from the very record the check will find, so the offsets of
    // the case are the whole difference between the two.
    ASSERT_EQ(Nav_Find_Ext_Eph(r.slots.get(), sv, kWeekStart + sow, &rec), 1);
    SvEphemeris d{};
    Nav_Decode_Eph_Words(1590, sow, &rec, &d);
    SvState s{};
    Sv_Calc_State(kSvSourceEphemeris, 1, 1590, sow, &d, &s);
    EXPECT_EQ(
        Nav_Check_Ext_Eph(r.slots.get(), sv, s.pos[0] + c.dpos, s.pos[1], s.pos[2], s.clock_bias + c.dclk, 1590, sow),
        1);
    EXPECT_EQ(Nav_Get_SV_Change_Kind(r.slots.get(), sv), c.kind) << c.dpos << " " << c.dclk;
    int32_t k = -1;
    Nav_Get_Slot_Kind(r.slots.get(), sv, &k);
    EXPECT_EQ(k, c.kind);
  }
  EXPECT_EQ(Nav_Check_Ext_Eph(st(), sv, 0, 0, 0, 0, 1590, sow), 0);  // empty store
}

struct AgeCase {
  uint8_t fit_class;
  int64_t back;  // t - bad time
  int expect;
};

TEST_F(EphSlotStoreTest, BadPredictionAgeByFitClass) {
  // A recorded bad prediction counts for 36, 60 or 74 hours in classes 1, 2 and 3, the last second
  // included. Classes 0 and 4 have no span and give 0 even after 10 s.
  const AgeCase cases[] = {
      {1, 129600, 1}, {1, 129601, 0}, {2, 216000, 1}, {2, 216001, 0},
      {3, 266400, 1}, {3, 266401, 0}, {0, 10, 0},     {4, 10, 0},
  };
  const uint32_t bad = kSlot0;
  for (const AgeCase& c : cases) {
    NavStageRig r;
    ASSERT_EQ(Nv_Set_Long_Eph_Time(r.nv.get(), 8, bad), 1);
    r.nav.fit_class[7] = c.fit_class;
    EXPECT_EQ(Nav_Check_Eph_Age(r.nv.get(), &r.nav, 8, bad + c.back), c.expect) << int(c.fit_class) << " " << c.back;
  }
  EXPECT_EQ(Nav_Check_Eph_Age(rig.nv.get(), &rig.nav, 8, kSlot0), 0);  // nothing recorded
}

TEST_F(EphSlotStoreTest, AidedExtendedEphemerisFarFromBroadcastRecordsBadPrediction) {
  const int sv = 10;
  const int32_t sow = 4 * 86400 + 600;
  NavEncEph e = brdc.first[sv - 1];
  RawEphRecord good = Expected_Raw(e, 600);
  SvEphemeris bd{};
  Nav_Decode_Eph_Words(1590, sow, &good, &bd);
  SvState bs{};
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, sow, &bd, &bs);
  for (double shift : {0.0, 1e-6}) {
    NavStageRig r;
    NavEncEph aided = e;
    // 1e-6 * 100 = 1e-4 rad, times an orbit radius of about 26560 km, gives the 2.7 km. The
    // unshifted pass shows that packing alone does not trip the check.
    aided.m0 += shift * 100;  // 1e-4 rad along the orbit: about 2.7 km
    RawEphRecord rec = Expected_Raw(aided, 600);
    rec.gps_seconds = static_cast<int32_t>(kSlot0);
    Nav_Pack_Eph_Short(&rec, &r.aid->eph[sv - 1]);
    r.aid->eph_state[sv - 1] = 2;
    Nav_Check_Aid_Eph(r.aid.get(), r.nv.get(), sv, &bd, &bs, 1590, sow);
    uint32_t t = 0;
    EXPECT_EQ(Nv_Get_Long_Eph_Time(r.nv.get(), sv, &t), shift > 0 ? 1 : 0);
    if (shift > 0) {
      // The time recorded is the toc of the broadcast ephemeris, not the time of the check.
      EXPECT_EQ(t, kWeekStart + static_cast<uint32_t>(bd.toc));
    }
  }
}

TEST_F(EphSlotStoreTest, AidedEphemerisIsHandedOutOnce) {
  const int sv = 11;
  RawEphRecord rec = Expected_Raw(brdc.first[sv - 1], 600);
  rec.gps_seconds = static_cast<int32_t>(kSlot0);
  Nav_Pack_Eph_Short(&rec, &rig.aid->eph[sv - 1]);
  rig.aid->eph_state[sv - 1] = 1;
  RawEphRecord out{};
  EXPECT_EQ(Core_Get_Eph_Aid(rig.aid.get(), rig.nv.get(), &rig.nav, sv, kSlot0 + 60, &out), 1);
  // The reference is the packed form unpacked again, so the comparison does not depend on what the
  // short form keeps of the original.
  RawEphRecord packed{};
  Nav_Unpack_Eph_Short(&rig.aid->eph[sv - 1], &packed);
  EXPECT_EQ(std::memcmp(out.eph.words, packed.eph.words, sizeof out.eph.words), 0);
  EXPECT_EQ(out.gps_seconds, rec.gps_seconds);
  EXPECT_EQ(Core_Get_Eph_Aid(rig.aid.get(), rig.nv.get(), &rig.nav, sv, kSlot0 + 60, &out), 0);
}

}  // namespace
