// The power goes at every file operation the orbit extension makes on its stores ("ARC.BIN",
// "ORB.BIN", their journals) and its model ("ORBT000A") during a GPS run of the device: the next
// start finds each store as it was before the run or as the run left it, whole (or notices the
// damage and starts the stores anew), and the engine still fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

#include "tools/devsim/gps_orbit_state.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/devsim/tests/station_gps_run.h"
#include "tools/testsupport/power_cut_sweep.h"
#include "tools/testsupport/row_sample.h"

namespace devsim::test {
namespace orbit_files_power_cut_test {

namespace fs = std::filesystem;

using station_gps_run::GpsArgs;
using station_gps_run::NavFile;

// The stores as the device's own start leaves them: the engine's module plays or drops a journal
// it finds; the files are then read as they lie on the device.
struct Stores {
  bool runs = false;
  int predicted = 0;
  std::string archive, predictions;
  bool operator==(const Stores& o) const { return archive == o.archive && predictions == o.predictions; }
};

Stores StartModule(const fs::path& root) {
  // A second of the device: the engine starts, and with it the module; no new ephemeris yet.
  const auto started = RunDevsim(GpsArgs(root, "2010-07-01 02:00:00", 1));
  EXPECT_EQ(started.code, 0) << started.err;
  const GpsOrbState state = GpsOrb_State(root / "fs");
  Stores s;
  s.runs = state.runs;
  s.predicted = state.predicted;
  s.archive = ReadFileText((root / "fs" / "ARC.BIN").string());
  s.predictions = ReadFileText((root / "fs" / "ORB.BIN").string());
  return s;
}

// The root's files after a run cut inside a write of the module: the write's kept part and the
// journal as the device left them (nothing on the host plays or drops the journal after the cut).
TEST(OrbitFilesPowerCut, AfterTheCutTheFilesAreAsTheDeviceLeftThem) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  powercut::TempRoot dir;
  const fs::path root = dir.path() / "cut";
  const fs::path ops = dir.path() / "ops.txt";
  std::vector<std::string> args = GpsArgs(root, "2010-07-01 06:00:00", 900);
  args.insert(args.end(), {"--fs-log", ops.string(), "--power-cut", "op=57,keep=100"});
  const auto r = RunDevsim(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("power cut at "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("inside file operation 57 (write "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("orbit extension:"), std::string::npos) << "no summary read from the files: " << r.err;
  // The log's last operation is the cut write: the file it wrote holds what the device wrote
  // before it and the 100 bytes kept.
  const std::string log = ReadFileText(ops.string());
  std::vector<std::string> last;
  {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty()) {
        last.clear();
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) last.push_back(cell);
      }
  }
  ASSERT_GE(last.size(), 6u) << log;
  EXPECT_EQ(last[0], "57");
  EXPECT_EQ(last[3], "write");
  std::string name = last[5].substr(1);
  const auto journal = ReadFileText((root / "fs" / name).string());
  EXPECT_EQ(journal.size(), 100u) << name << " as the device left it";
}

// The booted device: the power goes inside the engine's first journaled write of a store (the
// shell folder holds no copy of it yet). At the next boot Warden leaves the store and its whole
// journal as they are, and the engine's own recovery makes the store the one an uncut boot
// leaves.
TEST(OrbitFilesPowerCut, ABootCutInsideAStoreWriteLeavesItsJournalToTheEngine) {
  powercut::TempRoot dir;
  const auto reference = RunDevsim({"boot", "--root", (dir.path() / "uncut").string(), "--seconds", "8"});
  ASSERT_EQ(reference.code, 0) << reference.err;
  struct Case {
    const char* store;
    const char* journal;
    const char* cut;  // an operation among the store's block writes
  } const cases[] = {{"ARC.BIN", "ARC.JNL", "op=12,file=ARC.BIN"}, {"ORB.BIN", "ORB.JNL", "op=6,file=ORB.BIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const fs::path root = dir.path() / c.store;
    const auto cut = RunDevsim({"boot", "--root", root.string(), "--seconds", "8", "--power-cut", c.cut});
    ASSERT_EQ(cut.code, 0) << cut.err;
    ASSERT_NE(cut.out.find("inside file operation"), std::string::npos) << cut.out;
    const std::string half = ReadFileText((root / "fs" / c.store).string());
    ASSERT_FALSE(ReadFileText((root / "fs" / c.journal).string()).empty()) << "the cut leaves a whole journal";
    ASSERT_FALSE(fs::exists(root / "fs" / "ShellDisk" / "Shell" / c.journal));
    const fs::path ops = dir.path() / (std::string(c.store) + ".ops");
    const auto next = RunDevsim({"boot", "--root", root.string(), "--seconds", "8", "--fs-log", ops.string()});
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(ReadFileText(ops.string()).find(std::string("Warden.exe\tdelete\t0\t\\") + c.journal), std::string::npos)
        << "Warden keeps the journal";
    const std::string recovered = ReadFileText((root / "fs" / c.store).string());
    EXPECT_TRUE(recovered == ReadFileText((dir.path() / "uncut" / "fs" / c.store).string()))
        << "the store as an uncut boot leaves it (" << recovered.size() << " bytes; "
        << (recovered == half ? "as the cut left it)" : "changed)");
  }
}

// The first fix's time of a start at 23:30 (no usable broadcast ephemeris stored), -1: none.
double FixesAt2330(const fs::path& root) {
  const auto r = RunDevsim(GpsArgs(root, "2010-07-01 23:30:00", 60));
  const size_t at = r.err.find("TTFF ");
  if (r.code != 0 || at == std::string::npos) return -1;
  return std::strtod(r.err.c_str() + at + 5, nullptr);
}

// The run on a copy of `before`, cut inside operation `op` (0: uncut), then the module's start.
Stores StoresAfterRunCutAt(const fs::path& before, uint64_t op, const fs::path& root) {
  fs::copy(before, root, fs::copy_options::recursive);
  std::vector<std::string> args = GpsArgs(root, "2010-07-01 02:00:00", 600);
  if (op != 0) args.insert(args.end(), {"--power-cut", "op=" + std::to_string(op)});
  const auto out = RunDevsim(args);
  EXPECT_EQ(out.code, 0) << out.err;
  return StartModule(root);
}

// A store of the module on one of its files: the journal emptied, the journal written, the file's
// blocks written, the journal emptied again. The first and last operations of the store the
// operation `index` (1-based) belongs to, over the run's operations.
std::pair<uint64_t, uint64_t> StoreAround(const std::vector<ce::sim::FileOp>& ops, uint64_t index) {
  const std::string family = ops.at(index - 1).path.substr(0, 4);  // "\ARC" or "\ORB"
  auto isJournal = [&](const ce::sim::FileOp& op) { return op.path == family + ".JNL"; };
  auto ofFamily = [&](const ce::sim::FileOp& op) { return op.path.rfind(family + ".", 0) == 0; };
  auto isEmptying = [&](const ce::sim::FileOp& op) {
    return isJournal(op) && op.kind == ce::sim::FileOpKind::Truncate;
  };
  // The next operation of the family after `i` (0-based), or none.
  auto nextOf = [&](size_t i) -> const ce::sim::FileOp* {
    for (size_t j = i + 1; j < ops.size(); ++j)
      if (ofFamily(ops[j])) return &ops[j];
    return nullptr;
  };
  auto prevOf = [&](size_t i) -> const ce::sim::FileOp* {
    for (size_t j = i; j-- > 0;)
      if (ofFamily(ops[j])) return &ops[j];
    return nullptr;
  };
  size_t first = index - 1;
  while (first > 0 && !(isEmptying(ops[first]) && nextOf(first) && isJournal(*nextOf(first)) &&
                        nextOf(first)->kind == ce::sim::FileOpKind::Write)) {
    --first;
  }
  size_t last = index - 1;
  while (last + 1 < ops.size() && !(isEmptying(ops[last]) && prevOf(last) && !isJournal(*prevOf(last)))) ++last;
  return {ops[first].index, ops[last].index};
}

// The module stores many times in the run (each new ephemeris: the archive, the predictions, the
// archive's index, each under its journal): a cut inside one store leaves the stores as they were
// before that store (old) or after it (new), never a part of it.
TEST(OrbitFilesPowerCut, EveryCutLeavesTheStoresWholeAndTheEngineFixes) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  // The device before: a quarter of an hour at the station stored an archive and predictions.
  powercut::TempRoot dir;
  const fs::path before = dir.path() / "before";
  const auto first = RunDevsim(GpsArgs(before, "2010-07-01 00:00:00", 900));
  ASSERT_EQ(first.code, 0) << first.err;
  const Stores oldStores = StartModule(before);
  ASSERT_TRUE(oldStores.runs);
  ASSERT_FALSE(oldStores.archive.empty());
  std::vector<ce::sim::FileOp> listed;
  std::map<uint64_t, Stores> cutAt;  // the stores a cut inside each operation left
  Stores finalStores;
  uint64_t cutOp = 0;
  size_t checks = 0;
  auto storesCutAt = [&](uint64_t op) -> const Stores& {
    if (op > listed.size()) return finalStores;
    if (!cutAt.count(op)) cutAt[op] = StoresAfterRunCutAt(before, op, dir.path() / ("cut" + std::to_string(op)));
    return cutAt[op];
  };

  powercut::Scenario s;
  s.name = "orbit extension's stores";
  s.prepare = [&](const fs::path& root) { fs::copy(before, root, fs::copy_options::recursive); };
  // Two hours later, the next ephemerides: the module archives them and predicts again.
  s.run = [&](const powercut::RunRequest& r) {
    const auto out = RunDevsim(r.DevsimArgs(GpsArgs({}, "2010-07-01 02:00:00", 600)));
    EXPECT_EQ(out.code, 0) << out.err;
    cutOp = r.cut ? r.cut->op.value_or(0) : 0;
    if (r.cut) return r.Operations();
    finalStores = StartModule(r.root);
    listed = r.Operations();
    return listed;
  };
  s.is_save = powercut::OnFiles({"ARC.BIN", "ORB.BIN", "ARC.JNL", "ORB.JNL", "ORBT000A"});
  s.sampled = true;
  s.check = [&](const fs::path& root, std::string* detail) {
    const Stores seen = StartModule(root);
    *detail = std::string(seen.runs ? "runs" : "off") + ", predictions for " + std::to_string(seen.predicted);
    // A few rows: the engine still fixes from the stores it found.
    if (checks++ % 4 == 0) {
      const double ttff = FixesAt2330(root);
      *detail += ", TTFF " + std::to_string(ttff) + " s";
      if (ttff <= 0) return powercut::Found::Lost;
    }
    if (!seen.runs) return powercut::Found::Lost;
    if (cutOp == 0) return seen == finalStores ? powercut::Found::New : powercut::Found::Lost;
    const auto [start, end] = StoreAround(listed, cutOp);
    *detail += ", store of operations " + std::to_string(start) + "-" + std::to_string(end);
    if (seen == storesCutAt(end + 1)) return powercut::Found::New;
    if (seen == storesCutAt(start)) return powercut::Found::Old;
    return powercut::Found::Lost;
  };
  const powercut::SweepTable t = powercut::SweepKeepsOldOrNew(s, 8, std::min<size_t>(powercut::CutBudget(8), 50));
  EXPECT_FALSE(finalStores == oldStores) << "the run changed the stores";
  if (rowsample::Sampling()) return;  // the sanitizer builds' sample holds each kind of operation, not each outcome
  EXPECT_GE(t.Old(), 1u);
  EXPECT_GE(t.New(), 1u);
}

}  // namespace orbit_files_power_cut_test
}  // namespace devsim::test
