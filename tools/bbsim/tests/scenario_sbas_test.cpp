// The SBAS log delivered by the simulated baseband: channel 46 blocks at the
// messages' times on the scenario's epochs, taken back by the engine's report
// intake into the same messages, and on into the SBAS store.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "engine/sbas/sbas_apply.h"
#include "engine/sbas/sbas_msg.h"
#include "engine/sbas/sbas_store.h"
#include "engine/stages/sbas_views.h"
#include "tools/bbsim/bb_wire.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/scenario_sbas.h"
#include "tools/bbsim/tests/scenario_link.h"

namespace {

std::string Log_Path() { return std::string(NAV_DATA_DIR) + "/gnss/ubx_20080526.sbs"; }

constexpr int kWeek = 1481;
constexpr double kStart = 107965.0;  // first second of the log

// The boot must succeed for every test that uses the link.
struct Booted : ScenarioLink {
  explicit Booted(std::shared_ptr<bbsim::Scenario> sc) : ScenarioLink(std::move(sc)) { EXPECT_TRUE(booted); }
};

TEST(SbasLogFeed, LoadRefusesWhatItCannotDeliver) {
  bbsim::SbasLogFeed f;
  std::string err;
  EXPECT_FALSE(bbsim::Bbsim_Load_Sbas_Log("/nonexistent/x.sbs", 0, &f, &err));
  EXPECT_FALSE(err.empty());
  if (!bbsim::Bbsim_Load_Sbas_Log(Log_Path(), 0, &f, &err)) GTEST_SKIP() << "missing " << Log_Path();
  EXPECT_EQ(f.prn, 129);  // first GEO of the log
  EXPECT_EQ(f.entries.size(), 474u);
  err.clear();
  EXPECT_FALSE(bbsim::Bbsim_Load_Sbas_Log(Log_Path(), 124, &f, &err)) << "no PRN 124 in the log";
  EXPECT_NE(err.find("124"), std::string::npos);
}

TEST(SbasLogFeed, ScenarioOption) {
  bbsim::ScenarioConfig cfg;
  std::string err;
  EXPECT_TRUE(bbsim::IsScenarioOption("sbas"));
  EXPECT_FALSE(bbsim::ParseScenarioOption("sbas", "", &cfg, &err));
  EXPECT_TRUE(cfg.sbas_path.empty());
  ASSERT_TRUE(bbsim::ParseScenarioOption("sbas", Log_Path(), &cfg, &err)) << err;
  EXPECT_EQ(cfg.sbas_path, Log_Path());
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::shared_ptr<bbsim::Scenario> sc;
  cfg.sbas_path = "/nonexistent/x.sbs";
  EXPECT_FALSE(bbsim::Bbsim_Add_Sbas_Log(sky, cfg, &sc, &err));
  cfg.sbas_path.clear();
  ASSERT_TRUE(bbsim::Bbsim_Add_Sbas_Log(sky, cfg, &sc, &err));
  EXPECT_EQ(sc.get(), sky.get()) << "no log: the sky alone";
}

TEST(SbasLogFeed, MessagesLandInTheEpochOfTheirTime) {
  bbsim::SbasLogFeed f;
  std::string err;
  if (!bbsim::Bbsim_Load_Sbas_Log(Log_Path(), 137, &f, &err)) GTEST_SKIP() << "missing " << Log_Path();
  struct Case {
    double sow;
    size_t want;  // messages of PRN 137 delivered by this epoch (cumulative)
  };
  // The log starts at 107965 with one message per GEO; 107966-107969 hold none.
  const Case cases[] = {{107965.5, 1}, {107969.9, 1}, {107970.0, 2}, {107971.0, 3}, {107972.0, 4}};
  size_t total = 0;
  uint32_t tick = 50000;
  for (const Case& c : cases) {
    std::vector<bbsim::SbasReport> out;
    bbsim::Bbsim_Sbas_Epoch(&f, kWeek, c.sow, tick, 0, &out);
    for (const auto& r : out) {
      EXPECT_EQ(r.prn, 137);
      EXPECT_LE(r.time, tick);
      EXPECT_GE(r.time + 1000, tick) << "stamped within the epoch";
    }
    total += out.size();
    EXPECT_EQ(total, c.want) << c.sow;
    tick += 1000;
  }
  // The engine asks for PRN 129: its messages follow from the next epoch on.
  bbsim::EngineRequests req;
  req.chan_assign.push_back({129, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(bbsim::Bbsim_Requested_Geo(req), 129);
  std::vector<bbsim::SbasReport> out;
  bbsim::Bbsim_Sbas_Epoch(&f, kWeek, 107973.0, tick, bbsim::Bbsim_Requested_Geo(req), &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].prn, 129);
}

TEST(SbasLogFeed, AtMostThreeBlocksAnEpochTheRestFollow) {
  bbsim::SbasLogFeed f;
  std::string err;
  if (!bbsim::Bbsim_Load_Sbas_Log(Log_Path(), 129, &f, &err)) GTEST_SKIP() << "missing " << Log_Path();
  std::vector<bbsim::SbasReport> out;
  bbsim::Bbsim_Sbas_Epoch(&f, kWeek, kStart, 1000, 0, &out);  // start
  out.clear();
  // Five seconds without epochs: five messages due at once.
  bbsim::Bbsim_Sbas_Epoch(&f, kWeek, kStart + 10.0, 11000, 0, &out);
  EXPECT_EQ(out.size(), 3u);
  out.clear();
  bbsim::Bbsim_Sbas_Epoch(&f, kWeek, kStart + 11.0, 12000, 0, &out);
  EXPECT_EQ(out.size(), 3u);
}

// Every message of PRN 129 sent by the simulated baseband comes out of the
// engine's report intake with its type, PRN and 212 data bits, and the stage
// decodes the first PRN mask from it.
TEST(SbasLogDelivery, ChannelFortySixRoundTrip) {
  bbsim::SbasLogFeed feed;
  std::string err;
  if (!bbsim::Bbsim_Load_Sbas_Log(Log_Path(), 129, &feed, &err)) GTEST_SKIP() << "missing " << Log_Path();
  std::vector<SbasLogEntry> expect;
  for (const auto& e : feed.entries) {
    if (e.prn == 129 && e.tow <= kStart + 60.0) expect.push_back(e);
  }
  auto sc = std::make_shared<bbsim::SbasLogScenario>(std::make_shared<bbsim::EmptySky>(), feed,
                                                     bbsim::Bbsim_Fixed_Epoch_Time(kWeek, kStart));
  Booted b(sc);
  std::vector<DspSbasEntry> got;
  uint32_t last_tick = 0;
  for (int epoch = 0; epoch <= 60; ++epoch) {
    ASSERT_TRUE(b.NextEpoch()) << epoch;
    DspTiming t{};
    DspChanRaw raw{};
    DspSbasMsgSet set{};
    DspSubframeSet sub{};
    ASSERT_EQ(Dsp_Take_Reports(&b.link, &t, &raw, &set, &sub), 1);
    ASSERT_LE(set.count, 3);
    for (int i = 0; i < set.count; ++i) {
      EXPECT_LE(set.entries[i].time, t.tick);
      EXPECT_GT(set.entries[i].time + 1000, t.tick);
      got.push_back(set.entries[i]);
    }
    if (set.count != 0) {
      EXPECT_GT(set.time, last_tick);
      last_tick = set.time;
    }
  }
  ASSERT_EQ(got.size(), expect.size());
  SbasStore store;
  Sbas_Init_Store(&store);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].valid, 1);
    EXPECT_EQ(got[i].error, 0);
    EXPECT_EQ(got[i].prn, 129);
    EXPECT_EQ(got[i].type, expect[i].type) << i;
    uint8_t data[27];
    SbasLog_Extract_Data(expect[i], data);
    EXPECT_EQ(std::memcmp(got[i].msg, data, 27), 0) << "message " << i << " type " << int(expect[i].type);
    // On into the store through the stage's decoder.
    DspSbasMsgSet one{};
    one.count = 1;
    one.entries[0] = got[i];
    SbasMsgBatch batch;
    Sbas_Fill_Msg_Batch(one, &batch);
    SbasDecodedMsg dec;
    if (Sbas_Decode_Record(batch.msg[0], 1, &dec)) {
      Sbas_Apply_Message(dec, batch.msg[0].rx_time, batch.msg[0].geo_prn, SbasApplyEnv{1, 0, nullptr, nullptr}, &store);
    }
  }
  EXPECT_EQ(store.mask.iodp, 2);
  EXPECT_EQ(store.mask.count, 34);
}

}  // namespace
