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
#include <optional>
#include <string>
#include <vector>

#include "engine/orb/orb_model_layout.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_orbit_state.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace devsim::test {
namespace orbit_model_copy_power_cut_test {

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

}  // namespace orbit_model_copy_power_cut_test
}  // namespace devsim::test
