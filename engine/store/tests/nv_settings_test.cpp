/*
 * Drives the fix-rate record and the settings record through an in-memory image. The tests store a
 * record, then either read its raw bytes at fixed offsets or run the check step and compare what
 * it hands back with what a fresh load finds. Bad records are made by changing a good one, so the
 * checks show both which values are refused and which survive the repair. Each case starts from a
 * new empty image, so nothing carries over from one row to the next.
 */
#include "engine/store/nv_settings.h"

#include <gtest/gtest.h>

#include "engine/base/le_bytes.h"
#include "engine/store/tests/nv_test_util.h"

using namespace nvl;

// Keys that are themselves an accepted interval map to themselves, and 400 maps to 500. Keys below
// 200 or above 1000, such as 150 and 2000, give 1000, as does 0.
TEST(NvFixRate, DefaultFromKey) {
  struct Case {
    uint32_t key;
    uint32_t ms;
  } cases[] = {
      {1000, 1000}, {500, 500},  {400, 500},   {333, 333}, {250, 250},
      {200, 200},   {150, 1000}, {2000, 1000}, {0, 1000},  {1, 1000},
  };
  for (auto c : cases) EXPECT_EQ(Nv_Default_Fix_Interval(c.key), c.ms) << c.key;
}

// Each refused row puts one value just past its limit, for example 199 or 10001 for the interval,
// while the other fields stay harmless. A failing name therefore points at a single rule.
TEST(NvFixRate, CheckRepairsBadRecord) {
  struct Case {
    const char* name;
    NvFixRate r;
    bool kept;
  } cases[] = {
      {"valid", {500, 0, 0, 1.f, 2.f, 10, 20, 1}, true},       {"interval 199", {199, 0, 0, 0, 0, 0, 0, 0}, false},
      {"interval 10001", {10001, 0, 0, 0, 0, 0, 0, 0}, false}, {"on-time 100", {1000, 100, 0, 0, 0, 0, 0, 0}, false},
      {"cycle 86401", {1000, 0, 86401, 0, 0, 0, 0, 0}, false}, {"limit 3001", {1000, 0, 0, 0, 0, 3001, 0, 0}, false},
      {"mode 2", {1000, 0, 0, 0, 0, 0, 0, 2}, false},
  };
  for (const auto& c : cases) {
    auto nv = Make_Empty_Image();
    Nv_Store_Fix_Rate(nv.get(), &c.r);
    NvFixRate out{};
    // Key 400 selects the replacement interval, 500 by the table in the test above. The refused
    // rows store 199, 10001 or 1000, so reading 500 proves that the record was replaced.
    Nv_Check_Fix_Rate(nv.get(), 400, &out);
    EXPECT_EQ(out.fix_interval, c.kept ? c.r.fix_interval : 500u) << c.name;
    if (!c.kept) {
      EXPECT_EQ(out.limit1, 0) << c.name;
    }
    // Loading again proves that the check wrote its result back to the image and did not only fill
    // out.
    NvFixRate stored{};
    EXPECT_EQ(Nv_Load_Fix_Rate(nv.get(), &stored), 1);
    EXPECT_EQ(stored.fix_interval, out.fix_interval);
  }
  auto nv = Make_Empty_Image();  // record absent
  NvFixRate out{};
  // Key 2000 has no interval of its own, so the absent record must come out with the fallback of
  // 1000.
  Nv_Check_Fix_Rate(nv.get(), 2000, &out);
  EXPECT_EQ(out.fix_interval, 1000u);
}

// The offsets are written as plain numbers instead of being taken from the encoder, so a change of
// layout fails here even if store and load still agree with each other. Both floats are exact in
// binary, which allows an exact compare.
TEST(NvFixRate, ByteLayout) {
  auto nv = Make_Empty_Image();
  NvFixRate r{1000, 3000, 60000, 25.5f, 40.f, 1500, 2500, -1};
  Nv_Store_Fix_Rate(nv.get(), &r);
  const uint8_t* p = nv->bytes + 0x1DE0;
  EXPECT_EQ(Le_Get_U32(p), 1000u);
  EXPECT_EQ(Le_Get_U32(p + 4), 3000u);
  EXPECT_EQ(Le_Get_U32(p + 8), 60000u);
  EXPECT_EQ(Le_Get_F32(p + 12), 25.5f);
  EXPECT_EQ(Le_Get_U16(p + 20), 1500);
  EXPECT_EQ(Le_Get_U16(p + 22), 2500);
  EXPECT_EQ(Le_Get_I16(p + 24), -1);
}

namespace {
// A record that passes the check unchanged. Its sbas_prn, datum, rx_mode and flag_b differ from
// what CheckAtInit expects after defaulting, so a kept record can be told from a defaulted one.
NvSettings Valid_Settings() {
  NvSettings s{};
  s.dgps_mode = 2;
  s.sbas_on = 1;
  s.byte9 = 4;
  s.setting1 = 1;
  s.setting2 = 3;
  s.baud_rate = 38400;
  s.option_byte = 30;
  s.flag_a = 1;
  s.flag_b = 1;
  s.sbas_prn = 124;
  s.sbas_test_flag = 1;
  s.rx_mode = 3;
  // The rates become 1 to 7, all different, so bytes 44 to 50 of the record reveal a shift or a
  // swap.
  for (int i = 0; i < 7; ++i) s.output_rates[i] = static_cast<uint8_t>(i + 1);
  s.datum = 100;
  s.byte6 = 6;
  s.byte7 = 7;
  return s;
}
}  // namespace

TEST(NvSettingsRecord, ByteLayoutRoundTrip) {
  auto nv = Make_Empty_Image();
  const NvSettings s = Valid_Settings();
  Nv_Store_Settings(nv.get(), &s);
  const uint8_t* p = nv->bytes + 0x1E00;
  EXPECT_EQ(Le_Get_I32(p), 2);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[5], 4);
  EXPECT_EQ(Le_Get_U32(p + 16), 38400u);
  EXPECT_EQ(p[20], 30);
  EXPECT_EQ(p[32], 124);
  EXPECT_EQ(Le_Get_I32(p + 40), 3);
  EXPECT_EQ(p[44], 1);
  EXPECT_EQ(p[50], 7);
  EXPECT_EQ(Le_Get_I32(p + 52), 100);
  EXPECT_EQ(p[57], 7);
  NvSettings back{};
  ASSERT_EQ(Nv_Load_Settings(nv.get(), &back), 1);
  // The encoded forms are compared because struct padding has no defined content. The arrays start
  // uninitialised, so the compare relies on the encoder writing all kNvSettingsBytes bytes.
  uint8_t a[kNvSettingsBytes], b[kNvSettingsBytes];
  Nv_Encode_Settings(&s, a);
  Nv_Encode_Settings(&back, b);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

TEST(NvSettingsRecord, CheckAtInit) {
  // After a defaulted check, 2, 129 and 7 must come back as dgps_mode, sbas_prn and datum.
  const NvSettingsDefaults d{2, 129, 0, 7};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes at
    // most one field of the valid record.
    void (*edit)(NvSettings&);
    bool defaulted;
    int rx_mode;
  } cases[] = {
      {"valid", [](NvSettings&) {}, false, 3},
      {"rx mode 1 becomes 0", [](NvSettings& s) { s.rx_mode = 1; }, false, 0},
      {"dgps 4", [](NvSettings& s) { s.dgps_mode = 4; }, true, 0},
      {"baud 1200", [](NvSettings& s) { s.baud_rate = 1200; }, true, 0},
      {"prn 119", [](NvSettings& s) { s.sbas_prn = 119; }, true, 0},
      {"datum 223", [](NvSettings& s) { s.datum = 223; }, true, 0},
      {"byte 7 0xFF", [](NvSettings& s) { s.byte7 = 0xFF; }, true, 0},
      {"flag B 2", [](NvSettings& s) { s.flag_b = 2; }, true, 0},
  };
  for (const auto& c : cases) {
    auto nv = Make_Empty_Image();
    NvSettings s = Valid_Settings();
    c.edit(s);
    Nv_Store_Settings(nv.get(), &s);
    NvSettings out{};
    Nv_Check_Settings(nv.get(), &d, &out);
    EXPECT_EQ(out.rx_mode, c.rx_mode) << c.name;
    // Defaulting is partial: the listed fields are overwritten, but output_rates keeps its stored
    // values. An rx_mode of 1 is a milder case, turned into 0 while sbas_prn stays 124.
    if (c.defaulted) {
      EXPECT_EQ(out.dgps_mode, 2) << c.name;
      EXPECT_EQ(out.sbas_on, 1) << c.name;
      EXPECT_EQ(out.sbas_prn, 129) << c.name;
      EXPECT_EQ(out.sbas_test_flag, 1) << c.name;
      EXPECT_EQ(out.flag_a, 1) << c.name;
      EXPECT_EQ(out.flag_b, 0) << c.name;
      EXPECT_EQ(out.datum, 7) << c.name;
      EXPECT_EQ(out.output_rates[6], 7) << c.name;  // kept
    } else {
      EXPECT_EQ(out.sbas_prn, 124) << c.name;
    }
    NvSettings stored{};
    ASSERT_EQ(Nv_Load_Settings(nv.get(), &stored), 1);
    EXPECT_EQ(stored.rx_mode, out.rx_mode) << c.name;
  }
  auto nv = Make_Empty_Image();  // absent record: defaults over zeros
  NvSettings out{};
  Nv_Check_Settings(nv.get(), &d, &out);
  EXPECT_EQ(out.datum, 7);
  EXPECT_EQ(out.output_rates[0], 0);
}
