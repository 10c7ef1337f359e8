/*
 * Measures what a save leaves behind when power fails part-way. Sweep runs a scenario uncut to
 * list its file operations, then repeats it in a fresh directory for each chosen operation with
 * the cut placed there, and lets the scenario's check judge the remaining files. RunRequest
 * carries the cut either to a devsim command line or to a device in this process. The method needs
 * repeatable runs, since an operation's index in the uncut run names the cut point in the later
 * ones; a run that departs from the list is marked diverged and counts as lost.
 */
#include "tools/testsupport/power_cut_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "tools/testsupport/row_sample.h"

namespace powercut {
namespace {

namespace fs = std::filesystem;

// Picks up to max indices evenly from 0 to n-1, both ends included. The division rounds to
// nearest: n = 11 and max = 4 give 0, 3, 7, 10. A max of 1 is handled apart, because max - 1 is
// the divisor.
std::vector<size_t> Spread(size_t n, size_t max) {
  std::vector<size_t> picks;
  if (n == 0 || max == 0) return picks;
  if (n <= max || max == 1) {
    for (size_t i = 0; i < (n <= max ? n : 1); ++i) picks.push_back(i);
    return picks;
  }
  for (size_t i = 0; i < max; ++i) {
    const size_t at = (i * (n - 1) + (max - 1) / 2) / (max - 1);
    if (picks.empty() || picks.back() != at) picks.push_back(at);
  }
  return picks;
}

// Time and program are not compared, so a run that reaches the same operation at another moment
// still matches.
bool SameOp(const ce::sim::FileOp& a, const ce::sim::FileOp& b) {
  return a.index == b.index && a.kind == b.kind && a.path == b.path && a.target == b.target && a.size == b.size;
}

std::string Describe(const ce::sim::FileOp& op) {
  std::ostringstream o;
  o << "#" << op.index << " " << op.at_ms / 1000.0 << " s " << op.program << " " << ce::sim::FileOpKindName(op.kind)
    << " " << op.path;
  if (!op.target.empty()) o << " -> " << op.target;
  if (op.kind == ce::sim::FileOpKind::Write || op.kind == ce::sim::FileOpKind::Copy) o << " (" << op.size << " B)";
  return o.str();
}

}  // namespace

std::vector<std::string> RunRequest::DevsimArgs(std::vector<std::string> args) const {
  args.insert(args.end(), {"--root", root.string(), "--fs-log", fs_log.string()});
  if (cut) {
    // Without a time the cut is written by operation, such as "op=12,file=NAME,keep=100". With a
    // time of 1500 ms and operation 3 it becomes "1.500+3", and the file name is left out.
    std::string when = "op=" + std::to_string(cut->op.value_or(1));
    if (cut->at_ms) {
      char t[32];
      std::snprintf(t, sizeof t, "%.3f", static_cast<double>(*cut->at_ms) / 1000.0);
      when = cut->op ? std::string(t) + "+" + std::to_string(*cut->op) : std::string(t);
    } else if (!cut->file.empty()) {
      when += ",file=" + cut->file;
    }
    if (cut->write_bytes_kept) when += ",keep=" + std::to_string(*cut->write_bytes_kept);
    args.insert(args.end(), {"--power-cut", when});
  }
  return args;
}

void RunRequest::Apply(ce::sim::Device& device) const {
  if (cut) ce::sim::SetPowerCut(device, *cut);
}

std::vector<ce::sim::FileOp> RunRequest::Operations() const { return ce::sim::ReadFileOpLog(fs_log); }

std::vector<ce::sim::FileOp> RunRequest::RunOnDevice(const std::u16string& program, const std::function<void()>& fn,
                                                     const std::u16string& programPath) const {
  ce::sim::DeviceOptions o;
  o.root = root;
  o.clock = ce::sim::ClockMode::Virtual;
  ce::sim::Device device(o);
  // The cut has to be set before the program runs, or its first operations would pass unwatched.
  Apply(device);
  auto process = device.NewProcess(program);
  if (!programPath.empty()) ce::sim::SetProgramPath(*process, programPath);
  process->Run(fn);
  return ce::sim::FileOperations(device);
}

const char* FoundName(Found f) { return f == Found::Old ? "old" : f == Found::New ? "new" : "LOST"; }

// Diverged rows are left out here and in New, whatever their check found, so Lost picks them up as
// the remainder.
size_t SweepTable::Old() const {
  size_t n = 0;
  for (const auto& r : rows) n += r.found == Found::Old && !r.diverged;
  return n;
}

size_t SweepTable::New() const {
  size_t n = 0;
  for (const auto& r : rows) n += r.found == Found::New && !r.diverged;
  return n;
}

size_t SweepTable::Lost() const { return rows.size() - Old() - New(); }

std::string SweepTable::Print() const {
  std::ostringstream o;
  o << "power-cut sweep \"" << name << "\": " << save_ops << " operations in the save; uncut run: " << FoundName(uncut)
    << (uncut_detail.empty() || uncut == Found::New ? "" : " (" + uncut_detail + ")") << "\n";
  for (const auto& r : rows) {
    o << "  cut in " << Describe(r.op) << ": " << (r.diverged ? "DIVERGED" : FoundName(r.found));
    if (!r.detail.empty() && (r.diverged || r.found == Found::Lost)) o << " (" << r.detail << ")";
    o << "\n";
  }
  o << "  cuts tried " << Tried() << ", old kept " << Old() << ", new kept " << New() << ", lost " << Lost() << "\n";
  return o.str();
}

std::function<bool(const ce::sim::FileOp&)> OnFiles(std::initializer_list<std::string> names) {
  // An initializer_list does not own its elements; the returned function outlives the call and
  // needs its own copy.
  std::vector<std::string> wanted(names);
  return [wanted](const ce::sim::FileOp& op) {
    auto names = [&](const std::string& path) {
      if (path.empty()) return false;
      for (const auto& w : wanted) {
        ce::sim::PowerCutPlan probe;
        std::string folded = path, key = w;
        // Names match regardless of case and slash direction. The cast to unsigned char is needed
        // because toupper is undefined for negative values.
        for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c == '/' ? '\\' : c)));
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c == '/' ? '\\' : c)));
        // A name with a separator must equal the whole path; a bare name matches that file in any
        // folder.
        if (key.find('\\') != std::string::npos) {
          if (folded == key) return true;
        } else {
          const size_t slash = folded.find_last_of('\\');
          if ((slash == std::string::npos ? folded : folded.substr(slash + 1)) == key) return true;
        }
      }
      return false;
    };
    // The target counts as well, so an operation that brings a new file onto a watched name is
    // included.
    return names(op.path) || names(op.target);
  };
}

size_t CutBudget(size_t fast) {
  const char* full = std::getenv("NAV_POWER_CUT_FULL");
  // The largest size_t makes Spread take every operation; any setting other than "1" keeps the
  // fast budget.
  return full != nullptr && std::string(full) == "1" ? static_cast<size_t>(-1) : fast;
}

SweepTable Sweep(const Scenario& s, size_t max_cuts) {
  SweepTable table;
  table.name = s.name;
  std::vector<ce::sim::FileOp> save;
  {
    TempRoot dir;
    RunRequest r{dir.path() / "root", std::nullopt, dir.path() / "fs.log"};
    fs::create_directories(r.root);
    if (s.prepare) s.prepare(r.root);
    for (const auto& op : s.run(r)) {
      // Filtering leaves op.index as counted over the whole run, which is the number the cut
      // needs.
      if (!s.is_save || s.is_save(op)) save.push_back(op);
    }
    table.uncut = s.check(r.root, &table.uncut_detail);
  }
  table.save_ops = save.size();
  std::vector<size_t> picks = Spread(save.size(), max_cuts);
  // A sampled scenario: the sanitizer builds cut in a sample of these that holds every program's
  // every kind of operation among them (row_sample.h).
  std::vector<rowsample::Classes> classes;
  // A class is program plus kind of operation, one per pick, so keep lines up with picks by index.
  for (size_t pick : picks) classes.push_back({save[pick].program + " " + ce::sim::FileOpKindName(save[pick].kind)});
  const std::vector<bool> keep = s.sampled ? rowsample::Pick(classes) : std::vector<bool>(picks.size(), true);
  for (size_t i = 0; i < picks.size(); ++i) {
    if (!keep[i]) continue;
    const size_t pick = picks[i];
    const ce::sim::FileOp& op = save[pick];
    TempRoot dir;
    ce::sim::PowerCutPlan plan;
    plan.op = op.index;
    plan.write_bytes_kept = s.write_bytes_kept;
    RunRequest r{dir.path() / "root", plan, dir.path() / "fs.log"};
    fs::create_directories(r.root);
    if (s.prepare) s.prepare(r.root);
    const std::vector<ce::sim::FileOp> done = s.run(r);
    SweepRow row;
    row.op = op;
    // A proper cut run ends exactly at the chosen operation: for index 7, seven operations with
    // the seventh the same as before. Indexes start at 1, and the size test comes first to keep
    // done[op.index - 1] within bounds.
    row.diverged = done.size() < op.index || !SameOp(done[op.index - 1], op) || done.size() != op.index;
    if (row.diverged) {
      row.detail = done.size() < op.index ? "the run did " + std::to_string(done.size()) + " operations"
                   : done.size() != op.index
                       ? "operations went on after the cut (" + std::to_string(done.size()) + ")"
                       : "operation " + std::to_string(op.index) + " was " + Describe(done[op.index - 1]);
    }
    row.found = s.check(r.root, &row.detail);
    table.rows.push_back(std::move(row));
  }
  return table;
}

SweepTable SweepKeepsOldOrNew(const Scenario& scenario, size_t min_tried, size_t max_cuts) {
  SweepTable table = Sweep(scenario, max_cuts);
  std::cout << table.Print();
  // If the uncut run did not store the new state, finding the old one after a cut would prove
  // nothing.
  EXPECT_EQ(table.uncut, Found::New) << table.name << ": " << table.uncut_detail;
  // Guards against an empty sweep, which would have no lost rows either. When sampling is on, the
  // demand drops to at most one row.
  EXPECT_GE(table.Tried(), scenario.sampled && rowsample::Sampling() ? std::min<size_t>(min_tried, 1) : min_tried)
      << table.name;
  EXPECT_EQ(table.Lost(), 0u) << table.name;
  return table;
}

TempRoot::TempRoot() {
  std::string pattern = (fs::temp_directory_path() / "powercut-XXXXXX").string();
  // mkdtemp fills in the pattern in place. On failure path_ stays empty, and the destructor then
  // removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempRoot::~TempRoot() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace powercut
