// The orbit model "ORBT000A" under a power cut on the device.
//
// The engine's writes into it in place, the aged mark and the withdrawal's format number: the power
// goes at each byte of the write and in the operations around it; the next start uses the model
// only whole and valid, old or new, refuses a format number cut short as a withdrawn model, and the
// device fixes.
//
// The power goes inside the boot's copy of the orbit model from the shell folder to the root
// ("\ShellDisk\Shell\ORBT000A" to "\ORBT000A.new", then renamed to "\ORBT000A"), the copy keeping
// none, half or all but one of its bytes, or inside the rename: the root then holds its old model
// or the new one, whole, never a half copy; the next power-on puts the new model in place, the
// module starts with it and the device fixes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/orb/orb_model_layout.h"
#include "tools/orbgen/orbgen_data.h"
#include "tools/orbgen/orbgen_model.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_orbit_state.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/devsim/tests/station_gps_run.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace devsim::test {
namespace orbit_model_power_cut_test {

namespace fs = std::filesystem;

fs::path RootModel(const fs::path& root) { return root / "fs" / "ORBT000A"; }
fs::path FolderModel(const fs::path& root) { return root / "fs" / "ShellDisk" / "Shell" / "ORBT000A"; }

// The first fix of a power-on of `seconds` on `root`: its device second, -1 for none.
double FirstFix(const fs::path& root, int seconds) {
  powercut::TempRoot scratch;
  const std::string report = (scratch.path() / "fixes.csv").string();
  const auto out =
      RunDevsim({"boot", "--root", root.string(), "--seconds", std::to_string(seconds), "--gps-report", report});
  if (out.code != 0) return -1;
  for (const GgaFix& f : GpsFix_Read_Csv(ReadFileText(report)))
    if (f.quality != 0) return f.device_s;
  return -1;
}

TEST(OrbitModelCopyPowerCut, EveryCutOfTheBootCopyLeavesAWholeModelAndTheNextPowerOnFixes) {
  // The device before: booted once, then its engine marked the root's model aged (a whole, valid
  // model other than the folder's), as it does a year after the model's issue.
  powercut::TempRoot dir;
  const fs::path before = dir.path() / "before";
  const auto first = RunDevsim({"boot", "--root", before.string(), "--seconds", "2"});
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string newModel = ReadFileText(FolderModel(before).string());
  ASSERT_GT(newModel.size(), static_cast<size_t>(orb::model::kFixedPartSize));
  ASSERT_EQ(ReadFileText(RootModel(before).string()), newModel);
  std::string oldModel = newModel;
  oldModel[orb::model::kHeaderAged] = 1;
  std::ofstream(RootModel(before), std::ios::binary) << oldModel;
  ASSERT_TRUE(GpsOrb_State(before / "fs").runs) << GpsOrb_State(before / "fs").why;

  struct Cut {
    const char* name;
    std::optional<uint64_t> kept;  // bytes the cut copy keeps; none: half
    bool rename;                   // the rename is cut as well
  };
  std::vector<Cut> cuts = {
      {"orbit model copied at boot, a cut copy keeping half", std::nullopt, true},
      {"orbit model copied at boot, a cut copy keeping all but one byte", newModel.size() - 1, false}};
  if (powercut::CutBudget(0) != 0) cuts.push_back({"orbit model copied at boot, a cut copy keeping none", 0, false});

  for (const Cut& cut : cuts) {
    powercut::Scenario s;
    s.name = cut.name;
    s.prepare = [&](const fs::path& root) { fs::copy(before, root, fs::copy_options::recursive); };
    s.run = [](const powercut::RunRequest& r) {
      const auto out = RunDevsim(r.DevsimArgs({"boot", "--seconds", "2"}));
      EXPECT_EQ(out.code, 0) << out.err;
      return r.Operations();
    };
    // Warden's copy into the root and its rename.
    const auto inRoot = powercut::OnFiles({"\\ORBT000A", "\\ORBT000A.new"});
    s.is_save = [&](const ce::sim::FileOp& op) {
      return op.program == "Warden.exe" && inRoot(op) && (cut.rename || op.kind == ce::sim::FileOpKind::Copy);
    };
    s.write_bytes_kept = cut.kept;
    s.check = [&](const fs::path& root, std::string* detail) {
      // What the cut left in the root: the old model or the new one, whole.
      const std::string seen = ReadFileText(RootModel(root).string());
      const powercut::Found found = seen == oldModel   ? powercut::Found::Old
                                    : seen == newModel ? powercut::Found::New
                                                       : powercut::Found::Lost;
      *detail = "the root's model " + std::string(powercut::FoundName(found)) + " (" + std::to_string(seen.size()) +
                " bytes)";
      if (found == powercut::Found::Lost) return found;
      // The next power-on: the new model in place, no copy left over, the module runs and the
      // device fixes.
      const double fix = FirstFix(root, 60);
      const GpsOrbState state = GpsOrb_State(root / "fs");
      *detail +=
          ", next power-on: first fix " + std::to_string(fix) + " s, module " + (state.runs ? "runs" : state.why);
      const bool whole = ReadFileText(RootModel(root).string()) == newModel && !fs::exists(RootModel(root) += ".new");
      return fix > 0 && state.runs && whole ? found : powercut::Found::Lost;
    };
    const powercut::SweepTable t = powercut::Sweep(s);
    std::cout << t.Print();
    EXPECT_EQ(t.uncut, powercut::Found::New) << t.uncut_detail;
    EXPECT_EQ(t.Tried(), cut.rename ? 2u : 1u);
    EXPECT_EQ(t.Lost(), 0u);
  }
}

using station_gps_run::GpsArgs;
using station_gps_run::NavFile;
constexpr int32_t kDataDay = 55378;  // 2010-07-01, the navigation file's day

// The root's model: one issued `days` before the data's day, in a root holding nothing else yet.
std::string ModelIssuedBefore(int days) {
  orbgen::OrbData data;
  orbgen::ModelOptions options;
  options.to_mjd = kDataDay - days;
  options.from_mjd = options.to_mjd - 399;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(orbgen::ReadOrbData(std::string(NAV_DATA_DIR) + "/orb", &data, &error) &&
              orbgen::BuildModelFile(data, options, &bytes, &error))
      << error;
  return std::string(bytes.begin(), bytes.end());
}

// The engine's first write into the model in a GPS run that starts on a root holding only an old
// model: a cut at each byte of it and inside the operations just before and after it; the table
// of them all.
powercut::SweepTable SweepFirstModelWrite(const char* name, const std::string& oldModel, size_t fastKept) {
  powercut::TempRoot dir;
  std::string newModel;
  uint64_t modelWrite = 0;  // the write's index in the listing run
  size_t writeSize = 0;
  powercut::Scenario s;
  s.name = name;
  s.prepare = [&](const fs::path& root) {
    fs::create_directories(root / "fs");
    std::ofstream(RootModel(root), std::ios::binary) << oldModel;
  };
  s.run = [&](const powercut::RunRequest& r) {
    const auto out = RunDevsim(r.DevsimArgs(GpsArgs({}, "2010-07-01 02:00:00", 60)));
    EXPECT_EQ(out.code, 0) << out.err;
    const auto ops = r.Operations();
    if (!r.cut) {
      newModel = ReadFileText(RootModel(r.root).string());
      for (const auto& op : ops) {
        if (modelWrite == 0 && op.program == "Positor.exe" && op.path == "\\ORBT000A" &&
            op.kind == ce::sim::FileOpKind::Write) {
          modelWrite = op.index;
          writeSize = op.size;
        }
      }
    }
    return ops;
  };
  s.check = [&](const fs::path& root, std::string* detail) {
    const std::string seen = ReadFileText(RootModel(root).string());
    powercut::Found found = seen == oldModel ? powercut::Found::Old : powercut::Found::New;
    bool refused = newModel.size() > orb::model::kHeaderFormat &&
                   newModel[orb::model::kHeaderFormat] != oldModel[orb::model::kHeaderFormat];
    if (seen != oldModel && seen != newModel) {
      // Only the withdrawal's format number may be cut short; the module then refuses the model.
      std::string cutShort = oldModel;
      bool matches = false;
      for (size_t kept = 1; kept < 4 && refused; ++kept) {
        cutShort[orb::model::kHeaderFormat + kept - 1] = newModel[orb::model::kHeaderFormat + kept - 1];
        matches = matches || seen == cutShort;
      }
      *detail = "the model is " + std::string(matches ? "withdrawn short" : "neither old nor new");
      if (!matches) return powercut::Found::Lost;
    }
    if (found == powercut::Found::Old) refused = false;
    // The next start: the module runs with a whole model and stays off with a withdrawn one. The
    // next GPS run puts a model of its data in place of a withdrawn one, whole or cut short alike
    // (a whole one it keeps), and the device fixes.
    const GpsOrbState state = GpsOrb_State(root / "fs");
    const auto next = RunDevsim(GpsArgs(root, "2010-07-01 23:30:00", 60));
    const size_t at = next.err.find("TTFF ");
    const bool replaced = next.err.find("orbit extension: model issued") != std::string::npos;
    *detail += std::string(detail->empty() ? "" : ", ") + "module " + (state.runs ? "runs" : "off: " + state.why) +
               ", next run " + (at == std::string::npos ? "without a fix" : next.err.substr(at, 12)) + ", " +
               (replaced ? "a new model put in place" : "the root's model kept");
    if (state.runs == refused || replaced != refused || at == std::string::npos) return powercut::Found::Lost;
    return found;
  };
  // The listing run, then each byte count of the write (its own run each): in a fast run only
  // `fastKept`, all of them with NAV_POWER_CUT_FULL=1.
  powercut::SweepTable all;
  all.name = name;
  const fs::path listed = dir.path() / "listed";
  s.prepare(listed);
  const std::vector<ce::sim::FileOp> ops = s.run({listed, std::nullopt, dir.path() / "listed.log"});
  EXPECT_NE(modelWrite, 0u) << name << ": the engine did not write its model";
  if (modelWrite == 0) return all;
  all.save_ops = 1;
  all.uncut = s.check(listed, &all.uncut_detail);
  const bool full = powercut::CutBudget(0) != 0;
  for (size_t kept = 0; kept <= writeSize; ++kept) {
    if (!full && kept != fastKept) continue;
    const fs::path root = dir.path() / ("kept" + std::to_string(kept));
    s.prepare(root);
    ce::sim::PowerCutPlan plan;
    plan.op = modelWrite;
    plan.write_bytes_kept = kept;
    const std::vector<ce::sim::FileOp> cutOps = s.run({root, plan, root.string() + ".log"});
    powercut::SweepRow row;
    row.op = ops[modelWrite - 1];
    row.op.path += " [" + std::to_string(kept) + " B kept]";
    row.diverged = cutOps.size() != modelWrite || cutOps.back().path != ops[modelWrite - 1].path;
    row.found = s.check(root, &row.detail);
    all.rows.push_back(row);
  }
  if (powercut::CutBudget(0) != 0) {
    powercut::Scenario around = s;
    around.is_save = [&](const ce::sim::FileOp& op) {
      return op.index != modelWrite && op.index + 2 >= modelWrite && op.index <= modelWrite + 2;
    };
    const powercut::SweepTable t = powercut::Sweep(around);
    all.rows.insert(all.rows.end(), t.rows.begin(), t.rows.end());
  }
  return all;
}

// The data's ephemerides come more than a year after the model's issue (the engine marks the
// model aged) or more than two years after (it withdraws the model).
TEST(OrbitModelPowerCut, EveryCutOfTheEnginesWriteIntoTheModelLeavesItWholeOrWithdrawn) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const struct {
    const char* name;
    int days;
    size_t fastKept;  // the byte count of the write a fast run cuts at
  } saves[] = {{"orbit model marked aged by the engine", 400, 0}, {"orbit model withdrawn by the engine", 760, 2}};
  for (const auto& save : saves) {
    const powercut::SweepTable t = SweepFirstModelWrite(save.name, ModelIssuedBefore(save.days), save.fastKept);
    std::cout << t.Print();
    EXPECT_EQ(t.uncut, powercut::Found::New) << t.uncut_detail;
    EXPECT_GE(t.Tried(), 1u);
    EXPECT_EQ(t.Lost(), 0u);
  }
}

}  // namespace orbit_model_power_cut_test
}  // namespace devsim::test
