// SBAS store initialisation and update by message type.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/sbas/dgps_store.h"
#include "engine/sbas/sbas_apply.h"
#include "engine/sbas/sbas_store.h"

namespace {

// Flag 1 is the normal mode, in which a type 0 message brings no corrections. The null callback
// means that GEO positions are not passed on.
const SbasApplyEnv kEnv{1, 0, nullptr, nullptr};

// A store whose 15 correction slots belong to SVs 1-15.
SbasStore Store_With_Slots() {
  SbasStore s;
  Sbas_Init_Store(&s);
  // Slots and mask positions are separate: a correction is stored only when the PRN at its mask
  // position also owns a slot. Here slot k holds SV k + 1.
  for (int k = 0; k < kSbasSlots; ++k) s.slot_sv[k] = static_cast<uint8_t>(k + 1);
  return s;
}

// Builds a mask with PRN 1 to n at positions 0 to n - 1. The map is the inverse of the prn list,
// from PRN to position, with kSbasNone for PRNs outside the mask.
SbasDecodedMsg Mask_Msg(uint8_t iodp, int n_prns) {
  SbasDecodedMsg m{};
  m.type = 1;
  m.mask.iodp = iodp;
  std::memset(m.mask.map, kSbasNone, sizeof m.mask.map);
  for (int i = 0; i < n_prns; ++i) {
    m.mask.prn[i] = static_cast<uint8_t>(i + 1);
    m.mask.map[i + 1] = static_cast<uint8_t>(i);
  }
  m.mask.count = static_cast<uint8_t>(n_prns);
  return m;
}

// The 13 entries are the same, so a test can look at one slot and know which message filled it by
// its prc.
SbasDecodedMsg Fast_Msg(uint8_t type, uint8_t iodp, uint8_t iodf, float prc, uint8_t udrei) {
  SbasDecodedMsg m{};
  m.type = type;
  m.fast.iodp = iodp;
  m.fast.iodf = iodf;
  m.fast.count = 13;
  for (int i = 0; i < 13; ++i) {
    m.fast.prc[i] = prc;
    m.fast.udrei[i] = udrei;
  }
  return m;
}

TEST(SbasStoreInit, NothingUsableAfterInit) {
  SbasStore s;
  // Filled with a non-zero pattern first, so a field that the initialisation skips cannot pass by
  // happening to be zero.
  std::memset(&s, 0x5A, sizeof s);
  Sbas_Init_Store(&s);
  EXPECT_EQ(s.mask.iodp, kSbasNone);
  EXPECT_EQ(s.mask.count, 0);
  // The bound is inclusive because the map is indexed by PRN, which starts at 1.
  for (int b = 0; b <= kSbasMaskBits; ++b) EXPECT_EQ(s.mask.map[b], kSbasNone);
  for (int k = 0; k < kSbasSlots; ++k) {
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(s.fast[k][e].status, 14);
      EXPECT_EQ(s.fast[k][e].iodp, kSbasNone);
      EXPECT_EQ(s.fast_next[k][e].iodf, kSbasNone);
    }
    EXPECT_EQ(s.lt[k].iodp, kSbasNone);
    EXPECT_EQ(s.lt_next[k].iodp, kSbasNone);
    EXPECT_EQ(s.slot_sv[k], 0);
  }
  for (const auto& b : s.band) EXPECT_EQ(b.band, kSbasFreeBand);
  for (const auto& e : s.igp) {
    EXPECT_EQ(e.band, kSbasFreeBand);
    EXPECT_EQ(e.givei, 15);
  }
  EXPECT_EQ(s.geo.valid, 0);
  EXPECT_EQ(s.params.valid, 0);
  EXPECT_EQ(s.degr.iodp, kSbasNone);
}

TEST(SbasStoreInit, ModeChangesReinitialiseOnlyTheirStore) {
  DiffCorrArea a{};
  Diff_Init_Store(2, &a);
  // Leaves traces of an earlier SBAS session, which the second start of mode 2 below has to erase.
  a.sbas.mask.iodp = 1;
  a.sbas.slot_sv[0] = 5;
  Diff_Init_Store(1, &a);
  for (const auto& e : a.dgps.corr) EXPECT_EQ(e.old, 1);
  for (const auto& e : a.dgps.delta) EXPECT_EQ(e.old, 1);
  Diff_Init_Store(2, &a);
  EXPECT_EQ(a.sbas.mask.iodp, kSbasNone);
  EXPECT_EQ(a.sbas.slot_sv[0], 0);
  // Modes 0 and 3 leave the area untouched.
  a.sbas.mask.iodp = 3;
  Diff_Init_Store(0, &a);
  Diff_Init_Store(3, &a);
  EXPECT_EQ(a.sbas.mask.iodp, 3);
}

TEST(SbasApply, FastCorrectionBeforeAnyMaskIsIgnored) {
  SbasStore s = Store_With_Slots();
  // The store's mask IODP is still kSbasNone, so the message's IODP 0 matches nothing and 0 is
  // returned.
  EXPECT_EQ(Sbas_Apply_Message(Fast_Msg(2, 0, 0, 1.0f, 3), 1000, 129, kEnv, &s), 0);
  EXPECT_EQ(s.fast[0][0].status, 14);
}

TEST(SbasApply, FastCorrectionsShiftAndStopAtMaskCount) {
  SbasStore s = Store_With_Slots();
  // Twenty PRNs but only 15 slots, so positions 15 to 19 are in the mask without having a place to
  // store a correction.
  ASSERT_EQ(Sbas_Apply_Message(Mask_Msg(1, 20), 0, 129, kEnv, &s), 1);
  // Type 3 covers mask positions 13-25; only 13-19 exist. Slots hold SVs 1-15,
  // so positions 13 and 14 (PRN 14, 15) are stored.
  Sbas_Apply_Message(Fast_Msg(3, 1, 0, 2.0f, 3), 1000, 129, kEnv, &s);
  EXPECT_EQ(s.fast[13][0].status, 1);
  EXPECT_FLOAT_EQ(s.fast[13][0].prc, 2.0f);
  EXPECT_EQ(s.fast[12][0].status, 14);  // position 12 belongs to type 2
  // Two type 2 messages: entry 1 holds the first PRC and time, entry 0 the second.
  Sbas_Apply_Message(Fast_Msg(2, 1, 0, 1.0f, 3), 2000, 129, kEnv, &s);
  // Entry 0 is the newest correction and entry 1 the one before. Both are kept because the range
  // rate is formed from their difference.
  Sbas_Apply_Message(Fast_Msg(2, 1, 1, 4.0f, 3), 8000, 129, kEnv, &s);
  EXPECT_FLOAT_EQ(s.fast[0][1].prc, 1.0f);
  EXPECT_EQ(s.fast[0][1].corr_time, 2000u);
  EXPECT_FLOAT_EQ(s.fast[0][0].prc, 4.0f);
  EXPECT_EQ(s.fast[0][0].corr_time, 8000u);
  EXPECT_FLOAT_EQ(s.fast[0][0].sigma_udre, 0.53f);
}

TEST(SbasApply, UdreiTable) {
  struct Case {
    uint8_t udrei;
    uint8_t status;
    float prc;
    float sigma;
  };
  // Up to 13 the correction is usable with status 1. With 14 or 15 the indicator itself becomes
  // the status and the prc is stored as 0, so a received 3 m cannot be used by mistake.
  const Case cases[] = {{13, 1, 3.0f, 45.59f}, {14, 14, 0.0f, 45.59f}, {15, 15, 0.0f, 45.59f}, {0, 1, 3.0f, 0.23f}};
  for (const auto& c : cases) {
    SbasStore s = Store_With_Slots();
    Sbas_Apply_Message(Mask_Msg(0, 13), 0, 129, kEnv, &s);
    Sbas_Apply_Message(Fast_Msg(2, 0, 0, 3.0f, c.udrei), 10, 129, kEnv, &s);
    EXPECT_EQ(s.fast[0][0].status, c.status) << int(c.udrei);
    EXPECT_FLOAT_EQ(s.fast[0][0].prc, c.prc) << int(c.udrei);
    EXPECT_FLOAT_EQ(s.fast[0][0].sigma_udre, c.sigma) << int(c.udrei);
  }
}

TEST(SbasApply, IntegrityWithIodf3UpdatesEverySvOfTheBlock) {
  SbasStore s = Store_With_Slots();
  Sbas_Apply_Message(Mask_Msg(0, 15), 0, 129, kEnv, &s);
  Sbas_Apply_Message(Fast_Msg(2, 0, 2, 3.0f, 3), 10, 129, kEnv, &s);
  SbasDecodedMsg m{};
  m.type = 6;
  // IODF 3 applies to the block whatever IODF its corrections carry; the stored ones have 2. Any
  // other value would have to match.
  m.integ.iodf[0] = 3;
  m.integ.iodf[1] = 1;
  for (auto& u : m.integ.udrei) u = 9;
  // Position 1 is turned off by the integrity message alone: its status becomes 15 and its prc is
  // cleared without a new fast correction.
  m.integ.udrei[1] = 15;
  Sbas_Apply_Message(m, 500, 129, kEnv, &s);
  EXPECT_EQ(s.fast[0][0].status, 1);
  EXPECT_FLOAT_EQ(s.fast[0][0].sigma_udre, 1.82f);
  EXPECT_FLOAT_EQ(s.fast[0][0].prc, 3.0f);
  // The two times are kept apart. New integrity data renews the age of the UDRE, while the
  // correction still ages from 10.
  EXPECT_EQ(s.fast[0][0].udre_time, 500u);
  EXPECT_EQ(s.fast[0][0].corr_time, 10u);
  EXPECT_EQ(s.fast[1][0].status, 15);
  EXPECT_FLOAT_EQ(s.fast[1][0].prc, 0.0f);
  // Positions 13, 14 (block 1) have no fast correction yet: untouched.
  EXPECT_EQ(s.fast[13][0].status, 14);
}

TEST(SbasApply, DegradationFactorsMaskAgeLimit) {
  struct Case {
    uint32_t t;
    int want;
  };
  // The mask arrives at time 0 and times are in milliseconds, so it still counts at exactly 900 s
  // and has expired 1 ms later.
  const Case cases[] = {{900000, 1}, {900001, 0}};
  for (const auto& c : cases) {
    SbasStore s = Store_With_Slots();
    // Three PRNs only, so slot 3 with SV 4 gets no factor or time-out even though the message
    // holds an indicator for it.
    Sbas_Apply_Message(Mask_Msg(2, 3), 0, 129, kEnv, &s);
    SbasDecodedMsg m{};
    m.type = 7;
    m.degr.iodp = 2;
    m.degr.t_lat = 1;
    m.degr.ai[0] = 15;
    m.degr.ai[1] = 0;
    EXPECT_EQ(Sbas_Apply_Message(m, c.t, 129, kEnv, &s), c.want) << c.t;
    if (c.want) {
      EXPECT_FLOAT_EQ(s.degr.factor[0], 5.8f);
      EXPECT_FLOAT_EQ(s.degr.timeout[0], 36.0f);
      EXPECT_FLOAT_EQ(s.degr.timeout[1], 360.0f);
      EXPECT_FLOAT_EQ(s.degr.timeout[3], 0.0f);  // SV 4 is not in the mask
    } else {
      EXPECT_EQ(s.degr.iodp, kSbasNone);
    }
  }
}

TEST(SbasApply, GeoNavigationT0Limit) {
  struct Saved {
    int calls = 0;
    uint8_t prn = 0;
    uint32_t stamp = 0;
    double x = 0;
  } saved;
  SbasApplyEnv env{1, 900000000u,
                   [](void* ctx, uint8_t prn, uint32_t stamp, const double pos[3], const float*) {
                     // The callback is a plain function pointer and cannot capture, so the record
                     // to fill comes in through ctx.
                     auto* sv = static_cast<Saved*>(ctx);
                     sv->calls++;
                     sv->prn = prn;
                     sv->stamp = stamp;
                     sv->x = pos[0];
                   },
                   &saved};
  SbasStore s = Store_With_Slots();
  SbasDecodedMsg m{};
  m.type = 9;
  // One full day is just outside the valid range. The refused message must leave the store alone
  // and must not reach the callback, which the count of one call confirms.
  m.geo.t0 = 86400;
  m.geo.x = 1234.5;
  EXPECT_EQ(Sbas_Apply_Message(m, 10, 137, env, &s), 0);
  EXPECT_EQ(s.geo.valid, 0);
  m.geo.t0 = 86384;
  EXPECT_EQ(Sbas_Apply_Message(m, 10, 137, env, &s), 1);
  EXPECT_EQ(s.geo.valid, 1);
  EXPECT_EQ(s.geo.prn, 137);
  EXPECT_EQ(saved.calls, 1);
  EXPECT_EQ(saved.prn, 137);
  // The stamp is the one from the environment, not the receive time 10 given to the update.
  EXPECT_EQ(saved.stamp, 900000000u);
  EXPECT_DOUBLE_EQ(saved.x, 1234.5);
}

TEST(SbasApply, TypeZeroAndTheTestFlag) {
  // With flag 0 a type 0 message is used like a type 2 and fills the slots. With flag 1 they stay
  // at status 14, but the sending GEO is noted in both cases.
  for (int32_t flag : {0, 1}) {
    SbasStore s = Store_With_Slots();
    Sbas_Apply_Message(Mask_Msg(0, 13), 0, 129, kEnv, &s);
    SbasDecodedMsg m = Fast_Msg(0, 0, 0, 2.0f, 2);
    if (flag == 1) m.fast = SbasFastMsg{};  // nothing is decoded in normal mode
    const SbasApplyEnv env{flag, 0, nullptr, nullptr};
    Sbas_Apply_Message(m, 100, 137, env, &s);
    EXPECT_EQ(s.type0_geo, 137);
    EXPECT_EQ(s.fast[0][0].status, flag == 0 ? 1 : 14);
  }
}

TEST(SbasApply, IgpMaskNeedsAnAssignedBandSlot) {
  SbasStore s = Store_With_Slots();
  SbasDecodedMsg m{};
  m.type = 18;
  m.igp.n_bands = 3;
  m.igp.band = 7;
  m.igp.iodi = 2;
  m.igp.count = 2;
  m.igp.igp[0] = 40;
  m.igp.igp[1] = 41;
  // No band slot has been assigned to band 7, so the mask has nowhere to go. Receiving a mask does
  // not claim a slot; the assignment has to come first.
  EXPECT_EQ(Sbas_Apply_Message(m, 10, 129, kEnv, &s), 0);
  s.band[1].band = 7;
  EXPECT_EQ(Sbas_Apply_Message(m, 20, 129, kEnv, &s), 1);
  EXPECT_EQ(s.band[1].iodi, 2);
  EXPECT_EQ(s.band[1].count, 2);
  EXPECT_EQ(s.band[1].rx_time, 20u);
}

TEST(SbasApply, IonoDelaysOnlyIntoRegisteredEntriesAndDoNotUseIsUnusable) {
  SbasStore s = Store_With_Slots();
  s.band[0].band = 7;
  s.band[0].iodi = 1;
  // Seventeen points split into blocks of 15: position p belongs to block p / 15 at index p % 15,
  // so position 16 is index 1 of block 1.
  s.band[0].count = 17;
  for (int i = 0; i < 17; ++i) s.band[0].igp[i] = static_cast<uint8_t>(40 + i);
  // The igp entries are the points wanted here. Delays for mask points without such an entry are
  // dropped.
  s.igp[0].band = 7;
  s.igp[0].igp = 41;  // mask position 1 of block 0
  s.igp[1].band = 7;
  s.igp[1].igp = 56;  // mask position 16 = block 1, j 1
  s.igp[2].band = 7;
  s.igp[2].igp = 42;
  SbasDecodedMsg m{};
  m.type = 26;
  m.iono.band = 7;
  m.iono.iodi = 1;
  m.iono.block_id = 0;
  for (int j = 0; j < 15; ++j) {
    m.iono.delay[j] = 1.0f + j;
    m.iono.givei[j] = 4;
  }
  // A 0 m delay would look like a perfect correction, so the flag has to turn into GIVEI 15, the
  // value an empty entry has.
  m.iono.dnu[2] = 1;
  m.iono.delay[2] = 0.0f;
  ASSERT_EQ(Sbas_Apply_Message(m, 50, 129, kEnv, &s), 1);
  EXPECT_FLOAT_EQ(s.igp[0].delay, 2.0f);
  EXPECT_EQ(s.igp[0].givei, 4);
  EXPECT_EQ(s.igp[2].givei, 15);  // code 511: not a usable 0 m delay
  EXPECT_EQ(s.igp[1].givei, 15);  // other block, untouched
  // Block 1 holds only positions 15 and 16 of the 17.
  m.iono.block_id = 1;
  ASSERT_EQ(Sbas_Apply_Message(m, 60, 129, kEnv, &s), 1);
  EXPECT_FLOAT_EQ(s.igp[1].delay, 2.0f);
  // Another IODI is refused.
  m.iono.iodi = 2;
  // A delay only has meaning with the mask it was numbered for, so an IODI other than the band's 1
  // is refused.
  EXPECT_EQ(Sbas_Apply_Message(m, 70, 129, kEnv, &s), 0);
}

TEST(SbasApply, LongTermNextGenerationBecomesActiveWithoutRates) {
  SbasStore s = Store_With_Slots();
  Sbas_Apply_Message(Mask_Msg(1, 10), 0, 129, kEnv, &s);
  SbasDecodedMsg m{};
  m.type = 25;
  m.lt[0].vel_code = 1;
  m.lt[0].n_sv = 1;
  // IODP 2 is ahead of the current mask 1, so this half is parked in lt_next, while the other half
  // matches and becomes active at once.
  m.lt[0].iodp = 2;
  // The first value is a mask position counted from 1: position 3 is PRN 3 and so slot 2.
  m.lt[0].sv[0] = SbasLtSv{3, 44, 1.0f, 2.0f, 3.0f, 4.0, 0.1f, 0.1f, 0.1f, 0.01, 21600};
  m.lt[1].n_sv = 2;
  m.lt[1].iodp = 1;
  m.lt[1].sv[0] = SbasLtSv{5, 9, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
  m.lt[1].sv[1] = SbasLtSv{52, 9, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};  // out of range: skipped
  ASSERT_EQ(Sbas_Apply_Message(m, 100, 129, kEnv, &s), 1);
  EXPECT_EQ(s.lt[2].iodp, kSbasNone);
  EXPECT_EQ(s.lt_next[2].iodp, 2);
  EXPECT_EQ(s.lt[4].iodp, 1);
  EXPECT_FLOAT_EQ(s.lt[4].dx, 0.5f);
  // The mask with IODP 2 arrives: the next generation becomes active, velocity code 0.
  Sbas_Apply_Message(Mask_Msg(2, 10), 200, 129, kEnv, &s);
  EXPECT_EQ(s.lt[2].iodp, 2);
  EXPECT_EQ(s.lt[2].iode, 44);
  // Promotion keeps the offsets and the clock term but drops the rates, which were 0.1 in the
  // message.
  EXPECT_EQ(s.lt[2].vel_code, 0);
  EXPECT_FLOAT_EQ(s.lt[2].dxr, 0.0f);
  EXPECT_DOUBLE_EQ(s.lt[2].daf0, 4.0);
  // The old-mask correction of SV 5 survives attached to its slot, relabelled.
  EXPECT_EQ(s.lt[4].iodp, 2);
  EXPECT_FLOAT_EQ(s.lt[4].dx, 0.5f);
}

TEST(SbasApply, MaskChangeCarriesFastCorrectionsAndSameIodpOnlyRefreshesTime) {
  SbasStore s = Store_With_Slots();
  Sbas_Apply_Message(Mask_Msg(1, 5), 0, 129, kEnv, &s);
  Sbas_Apply_Message(Fast_Msg(2, 1, 0, 1.5f, 3), 10, 129, kEnv, &s);
  // Same IODP but a longer list: it counts as a repeat of the known mask, so only its receive time
  // is taken.
  SbasDecodedMsg same = Mask_Msg(1, 8);
  Sbas_Apply_Message(same, 20, 129, kEnv, &s);
  EXPECT_EQ(s.mask.rx_time, 20u);
  EXPECT_EQ(s.mask.count, 5);  // list not re-read
  Sbas_Apply_Message(Mask_Msg(3, 8), 30, 129, kEnv, &s);
  EXPECT_EQ(s.mask.iodp, 3);
  EXPECT_EQ(s.mask.count, 8);
  // Slot 0 still holds SV 1, so its correction stays valid under the new mask and only its IODP is
  // rewritten. Otherwise it would stop matching until the next fast message.
  EXPECT_EQ(s.fast[0][0].iodp, 3);
  EXPECT_FLOAT_EQ(s.fast[0][0].prc, 1.5f);
  EXPECT_EQ(s.fast[0][0].status, 1);
  EXPECT_EQ(s.fast_next[0][0].iodp, kSbasNone);
}

// The search goes from mask position to PRN to the slot owning that PRN, and -1 covers a failure
// at either step as well as an index out of range.
TEST(SbasApply, FindMaskSlotRanges) {
  SbasStore s = Store_With_Slots();
  Sbas_Apply_Message(Mask_Msg(0, 20), 0, 129, kEnv, &s);
  EXPECT_EQ(Sbas_Find_Mask_Slot(0, s), 0);
  EXPECT_EQ(Sbas_Find_Mask_Slot(14, s), 14);
  EXPECT_EQ(Sbas_Find_Mask_Slot(15, s), -1);  // PRN 16 holds no slot
  EXPECT_EQ(Sbas_Find_Mask_Slot(20, s), -1);  // beyond the mask
  EXPECT_EQ(Sbas_Find_Mask_Slot(51, s), -1);
  EXPECT_EQ(Sbas_Find_Mask_Slot(-1, s), -1);
}

}  // namespace
