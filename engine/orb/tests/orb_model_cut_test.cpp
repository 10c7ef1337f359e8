// The power goes at every byte of the module's writes into its model "ORBT000A" (the
// withdrawal's format number, the aged mark) and in every store around them: the next start
// uses the model only when it is whole and valid, the old one or the new one; a format number
// cut short is refused as a withdrawn model is, and an aged mark cut short never costs the
// model. The module then goes on: it archives what comes, or stays off with a withdrawn model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_blocks.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_cut_files.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace orb_model_cut_test {

using namespace orbtest;
namespace fs = std::filesystem;
namespace m = orb::model;

constexpr int kWeek = 1590;
constexpr double kMorning = 4 * 86400.0 + 6 * 3600.0;  // 2010-07-01 06:00 GPS
constexpr int32_t kDataDay = 55378;                    // 2010-07-01

// Rows cut around the model's write: operations after it, and before the save's end, always cut
// in; between them, how many in a fast run.
constexpr int kNearOps = 12;
constexpr size_t kSpreadOps = 8;

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

Files Snapshot(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = ReadFile(e.path());
  return files;
}

void Restore(const Files& files, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) WriteBytes((dir / name).string(), bytes);
}

// A start of the module on `dir`, its writes through `cut` when given.
struct Started {
  std::unique_ptr<OrbContext> ctx;
  int init = 0;
};

Started Start(const fs::path& dir, CutFiles* cut) {
  Started s{NewContext(), 0};
  if (cut != nullptr) {
    s.ctx->files.open = CutOpen;
    s.ctx->files.user = cut;
  }
  Orb_Set_Path(*s.ctx, (dir.string() + "/").c_str());
  s.init = Orb_Init(*s.ctx);
  return s;
}

// The model's format number as a cut withdrawal leaves it: the first `kept` bytes of -1 over 2454.
Bytes FormatCutShort(const Bytes& model, size_t kept) {
  Bytes b = model;
  for (size_t i = 0; i < kept && i < 4; ++i) b[m::kHeaderFormat + i] = 0xFF;
  return b;
}

// Hands the first healthy ephemeris of a satellite sent after a time of the data's week.
void PutNext(OrbContext& ctx, const RinexNavFile& nav, int prn, double after_sow) {
  for (const RinexNavEph& e : SortedEphemerides(nav)) {
    if (e.prn == prn && e.health == 0 && GpsSeconds(e.toc_week, e.toc_sow) > GpsSeconds(kWeek, after_sow)) {
      ASSERT_TRUE(PutEphemeris(ctx, e));
      return;
    }
  }
  ADD_FAILURE() << "no ephemeris of PRN " << prn;
}

void FeedMorning(OrbContext& ctx, const RinexNavFile& nav) {
  for (const RinexNavEph& e : SortedEphemerides(nav)) {
    if (GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, kMorning)) PutEphemeris(ctx, e);
  }
}

// Module time of a GPS time of the data's week.
int32_t ModuleTime(double sow) { return (kWeek - 1024) * 604800 + static_cast<int32_t>(sow); }

// Satellites 11-20 (and 7 when asked) flagged for their orbits this morning.
void Flag(OrbContext& ctx, bool seven) {
  OrbIndex index = ctx.index;
  for (int sv = 1; sv <= 20; ++sv) {
    if (sv > 10 || (seven && sv == 7)) {
      index.entry[sv - 1].time = ModuleTime(kMorning);
      index.entry[sv - 1].orbit_flag = 1;
    }
  }
  ASSERT_EQ(1, Orb_Index_Write(ctx, index));
}

enum class Save { Withdraw, MarkAged };

struct Case {
  const char* name;
  int32_t model_day;  // the model's issue (MJD)
  Save save;
  // On the base files after a first start: what the device held before the save.
  std::function<void(OrbContext&, const RinexNavFile&)> before;
  // The save, on a started module (nothing: the start itself saves).
  std::function<void(OrbContext&, const RinexNavFile&)> run;
};

class ModelCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav_, &error)) << error;
  }

  // The module on a start after the cut: it uses a model only when the file holds it whole and
  // valid, then archives what comes; with a withdrawn model it stays off.
  powercut::Found Check(const Case& c, const Files& before, const Files& after, std::string* detail) {
    const fs::path work = fs::path(dir_.Prefix()) / "work";
    const Bytes seen = ReadFile(work / "ORBT000A");
    const Bytes& old_model = before.at("ORBT000A");
    const Bytes& new_model = after.at("ORBT000A");
    bool withdrawn = false;
    powercut::Found found = powercut::Found::Lost;
    if (seen == old_model) {
      found = powercut::Found::Old;
    } else if (seen == new_model) {
      found = powercut::Found::New;
      withdrawn = c.save == Save::Withdraw;
    } else {
      for (size_t kept = 1; kept < 4 && c.save == Save::Withdraw; ++kept) {
        if (seen == FormatCutShort(old_model, kept)) {
          *detail = "format number cut after " + std::to_string(kept) + " of 4 bytes, ";
          found = powercut::Found::New;  // refused below as a withdrawn model is
          withdrawn = true;
        }
      }
      if (found == powercut::Found::Lost) {
        *detail = "the model is neither old nor new";
        return found;
      }
    }
    // Ask the model's own load before the start acts on it.
    {
      auto probe = NewContext();
      Orb_Set_Path(*probe, (work.string() + "/").c_str());
      if (Orb_Model_Load(*probe) != (withdrawn ? 0 : 1)) {
        *detail += withdrawn ? "a withdrawn model was loaded" : "a whole model was refused";
        return powercut::Found::Lost;
      }
    }
    Started s = Start(work, nullptr);
    *detail += "start " + std::to_string(s.init) + ", state " + std::to_string(s.ctx->state.load());
    if (withdrawn) {
      return s.init == 0 && s.ctx->state.load() == kOrbDisabled ? found : powercut::Found::Lost;
    }
    if (s.init == 0) {
      // Only a start that finds the satellites flagged withdraws a whole model, as the save would.
      return c.save == Save::Withdraw && ReadFile(work / "ORBT000A") == FormatCutShort(old_model, 4)
                 ? found
                 : powercut::Found::Lost;
    }
    const bool aged = Orb_Header_Aged(s.ctx->model.header) == 1;
    if (s.ctx->state.load() != (aged ? kOrbAged : kOrbReady)) return powercut::Found::Lost;
    // Archiving goes on: an ephemeris of PRN 9 sent later than any fed reaches its ring.
    OrbArchiveRecord ring;
    if (Orb_Arc_Read_Sv(*s.ctx, 9, &ring) != 1) return powercut::Found::Lost;
    const int32_t newest = ring.newest_eph_time;
    PutNext(*s.ctx, nav_, 9, kMorning + 4 * 3600.0);
    if (Orb_Arc_Read_Sv(*s.ctx, 9, &ring) != 1 || ring.newest_eph_time <= newest) {
      // An expired model is withdrawn by that ephemeris instead, as before the cut.
      if (!(c.save == Save::Withdraw && s.ctx->state.load() == kOrbDisabled)) {
        *detail += ", archiving stopped";
        return powercut::Found::Lost;
      }
    }
    return found;
  }

  // The save cut inside each operation, at each byte of the model's write and at none or half of
  // any other write; the table of what each next start found.
  powercut::SweepTable Sweep(const Case& c) {
    powercut::SweepTable t;
    t.name = c.name;
    const fs::path base = fs::path(dir_.Prefix()) / "base";
    const fs::path work = fs::path(dir_.Prefix()) / "work";
    fs::remove_all(base);
    fs::create_directories(base);
    WriteBytes((base / "ORBT000A").string(), ModelBytes(c.model_day - 399, c.model_day));
    {
      Started s = Start(base, nullptr);
      EXPECT_EQ(1, s.init) << c.name;
      if (c.before) c.before(*s.ctx, nav_);
    }
    const Files before = Snapshot(base);
    CutFiles whole;
    Restore(before, work);
    {
      Started s = Start(work, &whole);
      if (c.run) c.run(*s.ctx, nav_);
    }
    const Files after = Snapshot(work);
    EXPECT_NE(before.at("ORBT000A"), after.at("ORBT000A")) << c.name << ": the save left the model as it was";
    t.save_ops = static_cast<size_t>(whole.ops);
    std::string detail;
    t.uncut = Check(c, before, after, &detail);
    t.uncut_detail = detail;
    // Every operation up to two stores past the model's write and the last store's; of the long
    // run of stores between them an even spread (all of them with NAV_POWER_CUT_FULL=1).
    int model_op = 0;
    while (model_op < whole.ops && whole.names[model_op].rfind("ORBT000A", 0) != 0) ++model_op;
    const int near_end = model_op + kNearOps, far_start = whole.ops - kNearOps;
    const int step = far_start > near_end
                         ? std::max<int>(1, (far_start - near_end) / static_cast<int>(std::min<size_t>(
                                                                         powercut::CutBudget(kSpreadOps), 1 << 20)))
                         : 1;
    for (int op = 0; op < whole.ops; ++op) {
      if (op > near_end && op < far_start && (op - near_end) % step != 0) continue;
      const bool write = whole.names[op].find(" write ") != std::string::npos;
      const bool model = op == model_op;
      std::vector<size_t> keeps = {0};
      if (model) {
        for (size_t k = 1; k <= whole.sizes[op]; ++k) keeps.push_back(k);
      } else if (write) {
        keeps.push_back(whole.sizes[op] / 2);
      }
      for (size_t keep : keeps) {
        Restore(before, work);
        CutFiles cut;
        cut.cut = op;
        cut.keep = keep;
        {
          Started s = Start(work, &cut);
          if (c.run) c.run(*s.ctx, nav_);
        }
        powercut::SweepRow row;
        row.op.index = static_cast<uint64_t>(op) + 1;
        row.op.program = "engine";
        row.op.kind = write ? ce::sim::FileOpKind::Write : ce::sim::FileOpKind::Truncate;
        row.op.size = whole.sizes[op];
        row.op.path = whole.names[op].substr(0, whole.names[op].find(' ')) +
                      (write ? " [" + std::to_string(keep) + " B kept]" : "");
        row.found = Check(c, before, after, &row.detail);
        t.rows.push_back(row);
      }
    }
    return t;
  }

  ScratchDir dir_;
  RinexNavFile nav_;
};

TEST_F(ModelCutTest, EveryCutOfAWithdrawalOrAnAgedMarkLeavesAWholeModelOrAWithdrawnOne) {
  const Case cases[] = {
      // An ephemeris more than two years after the model's issue withdraws it.
      {"model withdrawn at an ephemeris past its life", kDataDay - 800, Save::Withdraw, nullptr,
       [](OrbContext& ctx, const RinexNavFile& nav) { PutNext(ctx, nav, 7, kMorning); }},
      // More than ten satellites found off their predicted orbits: the start withdraws it.
      {"model withdrawn at a start with eleven satellites flagged", kDataDay - 5, Save::Withdraw,
       [](OrbContext& ctx, const RinexNavFile& nav) {
         FeedMorning(ctx, nav);
         Flag(ctx, true);
       },
       nullptr},
      // The eleventh satellite off its prediction: the orbit check withdraws the model, clears
      // every prediction and archives the ephemeris.
      {"model withdrawn at an orbit check, predictions cleared", kDataDay - 5, Save::Withdraw,
       [](OrbContext& ctx, const RinexNavFile& nav) {
         FeedMorning(ctx, nav);
         OrbPredictionRecord far;
         far.start = ModuleTime(4 * 86400.0);
         far.new_fit = 1;
         far.days = 2;
         far.arc_count = 24;
         for (int i = 0; i < 24; ++i) far.arcs[i].c[0][0] = 2.6e7;
         ASSERT_EQ(1, Orb_Pred_Write_Sv(ctx, 7, far));
         Flag(ctx, false);
       },
       [](OrbContext& ctx, const RinexNavFile& nav) { PutNext(ctx, nav, 7, kMorning); }},
      // An ephemeris more than a year after the model's issue marks it aged, then is archived.
      {"model marked aged, then the ephemeris archived", kDataDay - 500, Save::MarkAged, nullptr,
       [](OrbContext& ctx, const RinexNavFile& nav) { PutNext(ctx, nav, 7, kMorning); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const powercut::SweepTable t = Sweep(c);
    std::cout << t.Print();
    EXPECT_EQ(t.uncut, powercut::Found::New) << t.uncut_detail;
    EXPECT_GE(t.Old(), 1u);
    EXPECT_GE(t.New(), 1u);
    EXPECT_EQ(t.Lost(), 0u);
  }
}

}  // namespace orb_model_cut_test
