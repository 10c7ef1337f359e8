// A power-cut sweep for tests: runs a scenario once to list the file operations of its save,
// then again on a fresh copy of the same start with the power cut inside each of them (or
// inside an even spread of them), and after each cut boots again and asks the scenario what a
// person finds: the old data, the new, or something lost.
//
//   powercut::Scenario s;
//   s.name = "favourites";
//   s.prepare = [](const fs::path& root) { ... the state before the save ... };
//   s.run = [](const powercut::RunRequest& r) {          // one run: plans r.cut, does the save
//     auto out = RunDevsim(r.DevsimArgs({"boot", "--seconds", "40", "--tap", ...}));
//     return r.Operations();                              // the run's list (--fs-log)
//   };
//   s.is_save = powercut::OnFiles({"RegBack.fdf"});        // which operations to cut in
//   s.check = [](const fs::path& root, std::string* detail) { ... boot again, look ...
//     return powercut::Found::Old; };
//   const powercut::SweepTable t = powercut::Sweep(s);
//   std::cout << t.Print();  EXPECT_EQ(t.Lost(), 0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ce/sim/power_cut.h"

namespace ce::sim {
class Device;
}

namespace powercut {

// One run of the scenario.
struct RunRequest {
  std::filesystem::path root;                // the device root, holding what prepare left
  std::optional<ce::sim::PowerCutPlan> cut;  // none: the run goes uncut
  std::filesystem::path fs_log;              // where a devsim run lists its operations

  // devsim's arguments for this run: `args` then --root, --fs-log and --power-cut.
  std::vector<std::string> DevsimArgs(std::vector<std::string> args) const;
  // For a run on a ce::sim::Device of the test's own: plans the cut and the list on it.
  void Apply(ce::sim::Device& device) const;
  // The operations a devsim run listed in fs_log.
  std::vector<ce::sim::FileOp> Operations() const;
  // Runs `fn` in a new process `program` (at `programPath` when given) of a device on `root`
  // with this run's cut, and returns the device's operations.
  std::vector<ce::sim::FileOp> RunOnDevice(const std::u16string& program, const std::function<void()>& fn,
                                           const std::u16string& programPath = u"") const;
};

enum class Found { Old, New, Lost };
const char* FoundName(Found f);

struct Scenario {
  std::string name;
  std::function<void(const std::filesystem::path& root)> prepare;  // may be empty
  // Does the run and returns the operations it did (RunRequest::Operations or FileOperations).
  std::function<std::vector<ce::sim::FileOp>(const RunRequest&)> run;
  // The operations of the save to cut in; empty: every operation of the run.
  std::function<bool(const ce::sim::FileOp&)> is_save;
  // After a run: powers the device on again from `root` and says what the person finds.
  // `detail` may say what was seen (shown for rows that are not Old or New).
  std::function<Found(const std::filesystem::path& root, std::string* detail)> check;
  // Bytes a cut write keeps; none: half.
  std::optional<uint64_t> write_bytes_kept;
  // The sanitizer builds cut in a sample of the chosen operations (see Sweep): for a scenario
  // whose every cut costs whole device runs.
  bool sampled = false;
};

struct SweepRow {
  ce::sim::FileOp op;  // the operation the power went in
  Found found = Found::Lost;
  std::string detail;
  bool diverged = false;  // the cut run did other operations than the listing run
};

struct SweepTable {
  std::string name;
  size_t save_ops = 0;  // operations of the save in the listing run
  Found uncut = Found::Lost;
  std::string uncut_detail;
  std::vector<SweepRow> rows;

  size_t Tried() const { return rows.size(); }
  size_t Old() const;
  size_t New() const;
  size_t Lost() const;        // rows that lost or mixed something, or diverged
  std::string Print() const;  // the table: one line per cut, then the totals
};

// Operations on these files (bare names or device paths, a rename's target counts).
std::function<bool(const ce::sim::FileOp&)> OnFiles(std::initializer_list<std::string> names);

// The number of cuts a test tries: `fast`, or every one when the environment sets
// NAV_POWER_CUT_FULL=1 (`NAV_POWER_CUT_FULL=1 ctest -L powercut` runs every sweep whole).
size_t CutBudget(size_t fast);

// The listing run (whose check must find New), then one run per cut: inside each of the save's
// operations, or inside max_cuts of them spread evenly (first and last always). For a sampled
// scenario the sanitizer builds cut in a sample of those that holds each program's each kind of
// operation among them (tools/testsupport/row_sample.h; NAV_FULL_SWEEP=1 cuts in all of them).
SweepTable Sweep(const Scenario& scenario, size_t max_cuts = 50);

// The sweep with what every sweep of a careful save holds, as failures of the calling test: its
// table printed, the uncut run finding the new data, at least `min_tried` cuts tried (one in a
// sample of the sanitizer builds) and no cut losing anything. Returns the table for the test's own further checks.
SweepTable SweepKeepsOldOrNew(const Scenario& scenario, size_t min_tried, size_t max_cuts = CutBudget(50));

// A fresh folder under the system's temporary folder, removed with the object.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace powercut
