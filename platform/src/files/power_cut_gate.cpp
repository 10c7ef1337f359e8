/*
 * Numbers file operations, decides how much of each one happens, and freezes the device once a cut
 * comes. Begin and CutNow share one record under mu_: the first of them to set its cut flag wins,
 * the flag is not cleared again, and from then on Begin refuses each operation. Both decide under
 * the lock and stop the device after releasing it. ParsePowerCut turns text into a plan, Plan
 * installs it, and the free functions reach the gate through the device's state. FormatFileOp and
 * ReadFileOpLog are the two ends of one tab-separated line format.
 */
#include "platform/src/files/power_cut_gate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/sim/device_state.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// Indexed by the numeric value of FileOpKind, so the order here must follow the enum. The words
// also go into the log, where ReadFileOpLog looks them up to get the kind back.
constexpr const char* kKindNames[] = {"create", "truncate", "write", "copy",      "rename",
                                      "delete", "mkdir",    "rmdir", "attributes"};

// Device paths compare without case, either separator.
std::string Folded(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
    // Folds ASCII letters alone. The bytes of a multi-byte UTF-8 character lie outside a-z and
    // pass unchanged, so names that differ in the case of such letters do not match.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A wanted name with a separator must equal the whole path; a bare name is compared with the last
// component. "app.db" matches "\Data\APP.DB", while "\app.db" matches only that file in the root.
// An empty path never matches, so an operation without a target is not counted through it.
bool NamesFile(const std::string& path, const std::string& wanted) {
  if (path.empty() || wanted.empty()) return false;
  const std::string p = Folded(path);
  const std::string w = Folded(wanted);
  if (w.find('\\') != std::string::npos) return p == w;
  const size_t slash = p.find_last_of('\\');
  return (slash == std::string::npos ? p : p.substr(slash + 1)) == w;
}

std::string ProgramOf(const ThreadState* self) {
  return self != nullptr && self->process ? text::ToUtf8(self->process->name) : std::string("host");
}

// Accepts digits only, up to the end of the text: from_chars stops at the first other character,
// and the pointer test then rejects "5x". In that case *out already holds 5, so callers use it
// only after true.
bool ParseUnsigned(std::string_view text, uint64_t* out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

const char* FileOpKindName(FileOpKind kind) { return kKindNames[static_cast<int>(kind)]; }

PowerCutGate::~PowerCutGate() {
  if (log_ != nullptr) std::fclose(log_);
}

// Reads plan_ without locking; the caller holds mu_.
bool PowerCutGate::Matches(const std::string& path) const { return NamesFile(path, plan_.file); }

PowerCutGate::Verdict PowerCutGate::Begin(DeviceState& d, FileOpKind kind, std::u16string_view path, uint64_t size,
                                          std::u16string_view target) {
  const int64_t now = d.clock.NowMs();
  std::string why;
  Verdict v;
  {
    // Numbering, counting, logging and the decision are one step under the lock, so list, log and
    // counters agree on the order when threads change files at once.
    std::lock_guard lock(mu_);
    if (record_.cut) return {false, false, 0};
    // A plan with a time alone is tested when an operation begins. With at_ms 5000 and operations
    // at 4990 and 5012, the second is refused, is not listed, and the record says 5012.
    if (plan_.at_ms && !plan_.op && now >= *plan_.at_ms) {
      record_.cut = true;
      record_.at_ms = now;
      v.proceed = false;
      why = "power cut at " + std::to_string(now) + " ms";
    } else {
      FileOp op;
      op.index = ops_.size() + 1;
      op.at_ms = now;
      op.program = ProgramOf(CurrentGuest());
      op.kind = kind;
      op.size = size;
      op.path = text::ToUtf8(path);
      op.target = text::ToUtf8(target);
      bool hit = false;
      if (plan_.op) {
        if (!plan_.file.empty()) {
          // A rename whose path and target both match counts once. The counter moves only on a
          // match, so equality holds for one operation at most.
          if (Matches(op.path) || Matches(op.target)) hit = ++on_file_ == *plan_.op;
        } else if (plan_.at_ms) {
          // T+K: with at_ms 2000 and op 3, the third operation that begins at 2000 ms or later is
          // hit.
          if (now >= *plan_.at_ms) hit = ++since_time_ == *plan_.op;
        } else {
          // Counts from the start of the run, whenever the plan was set: op 5 planned after seven
          // operations never hits.
          hit = op.index == *plan_.op;
        }
      }
      if (log_ != nullptr) {
        std::fprintf(log_, "%s\n", FormatFileOp(op).c_str());
        // Flushed before the operation is carried out, so the log already holds the operation that
        // the cut falls into.
        std::fflush(log_);
      }
      if (hit) {
        const bool partial = kind == FileOpKind::Write || kind == FileOpKind::Copy;
        v.cut = true;
        // Only writes and copies can be left half done; the other kinds keep nothing. Without a
        // planned count half is kept, rounded down: 500 of 1001 bytes. A planned 4096 for a write
        // of 100 is limited to 100.
        v.keep = partial ? std::min(size, plan_.write_bytes_kept.value_or(size / 2)) : 0;
        record_.cut = true;
        record_.at_ms = now;
        record_.inside = op;
        record_.bytes_kept = v.keep;
        why = "power cut inside operation " + std::to_string(op.index) + " (" + FileOpKindName(kind) + " " + op.path +
              (partial ? ", " + std::to_string(v.keep) + " of " + std::to_string(size) + " bytes" : std::string()) +
              ")";
      }
      ops_.push_back(std::move(op));
    }
  }
  // Runs with mu_ released, because the mutex is not recursive and anything in the stop that asked
  // the gate a question would block. An empty reason means no cut.
  if (!why.empty()) StopDevice(d, why);
  return v;
}

void PowerCutGate::StopDevice(DeviceState& d, const std::string& why) {
  AppendLog(d, why);
  FreezeDevice(d);
}

// Restarts the counts by time and by file but keeps the list and the record, so a plain operation
// number still counts from the run's start and a cut that has happened stays.
void PowerCutGate::Plan(PowerCutPlan plan) {
  std::lock_guard lock(mu_);
  plan_ = std::move(plan);
  since_time_ = 0;
  on_file_ = 0;
}

void PowerCutGate::CutNow(DeviceState& d) {
  {
    std::lock_guard lock(mu_);
    // Test and set share one lock, so of several callers only the first goes on to stop the
    // device.
    if (record_.cut) return;
    record_.cut = true;
    record_.at_ms = d.clock.NowMs();
  }
  StopDevice(d, "power cut at " + std::to_string(d.clock.NowMs()) + " ms");
}

bool PowerCutGate::IsCut() {
  std::lock_guard lock(mu_);
  return record_.cut;
}

PowerCutRecord PowerCutGate::Record() {
  std::lock_guard lock(mu_);
  return record_;
}

// Returns a copy, which the caller can walk while Begin appends to the list.
std::vector<FileOp> PowerCutGate::Operations() {
  std::lock_guard lock(mu_);
  return ops_;
}

// An empty path just ends logging. The old log is closed first, so a failed open leaves no log at
// all.
bool PowerCutGate::SetLog(const std::filesystem::path& file) {
  std::lock_guard lock(mu_);
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
  if (file.empty()) return true;
  log_ = std::fopen(file.c_str(), "wb");
  if (log_ == nullptr) return false;
  std::fprintf(log_, "# index\tseconds\tprogram\tkind\tsize\tpath\ttarget\n");
  // Writes out the operations so far, so a log opened late still begins with the first one.
  for (const FileOp& op : ops_) std::fprintf(log_, "%s\n", FormatFileOp(op).c_str());
  std::fflush(log_);
  return true;
}

// ---- public API -------------------------------------------------------------

bool ParsePowerCut(const std::string& text, PowerCutPlan* plan, std::string* error) {
  // Filled locally and moved out at the end, so *plan is untouched on failure. "12.5+3,keep=100"
  // gives at_ms 12500, op 3 and 100 bytes kept.
  PowerCutPlan p;
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  auto bad = [&](const std::string& why) {
    *error = why + ": \"" + text + "\" (T, T+K, op=N or op=N,file=NAME, each with an optional ,keep=B)";
    return false;
  };
  if (parts.empty()) return bad("empty power cut");
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    uint64_t n = 0;
    if (part.rfind("op=", 0) == 0) {
      if (!ParseUnsigned(std::string_view(part).substr(3), &n) || n == 0) return bad("bad operation number");
      p.op = n;
    } else if (part.rfind("file=", 0) == 0) {
      if (part.size() == 5) return bad("empty file name");
      p.file = part.substr(5);
    } else if (part.rfind("keep=", 0) == 0) {
      if (!ParseUnsigned(std::string_view(part).substr(5), &n)) return bad("bad byte count");
      p.write_bytes_kept = n;
    } else if (i == 0) {
      const size_t plus = part.find('+');
      const std::string seconds = part.substr(0, plus);
      double t = 0;
      const auto r = std::from_chars(seconds.data(), seconds.data() + seconds.size(), t);
      // from_chars also reads "inf" and "nan", and a NaN would pass both range comparisons, hence
      // isfinite. The upper bound keeps the milliseconds far inside int64_t.
      if (seconds.empty() || r.ec != std::errc() || r.ptr != seconds.data() + seconds.size() || !std::isfinite(t) ||
          t < 0 || t > 1e7) {
        return bad("bad time");
      }
      p.at_ms = static_cast<int64_t>(std::llround(t * 1000.0));
      if (plus != std::string::npos) {
        if (!ParseUnsigned(std::string_view(part).substr(plus + 1), &n) || n == 0) return bad("bad operation count");
        p.op = n;
      }
    } else {
      return bad("unknown part \"" + part + "\"");
    }
  }
  if (!p.at_ms && !p.op) return bad("no time and no operation");
  // Begin looks at the file before the time, so a plan with both would ignore its time.
  if (p.at_ms && !p.file.empty()) return bad("a file is counted from the run's start");
  if (!p.file.empty() && !p.op) return bad("a file needs op=N");
  *plan = std::move(p);
  return true;
}

std::string DescribePowerCut(const PowerCutPlan& plan) {
  std::ostringstream o;
  if (plan.at_ms && plan.op) {
    o << "inside operation " << *plan.op << " from " << *plan.at_ms / 1000.0 << " s";
  } else if (plan.at_ms) {
    o << "at " << *plan.at_ms / 1000.0 << " s";
  } else if (plan.op) {
    o << "inside operation " << *plan.op << (plan.file.empty() ? " of the run" : " on " + plan.file);
  }
  if (plan.write_bytes_kept) o << " (a write keeps " << *plan.write_bytes_kept << " bytes)";
  return o.str();
}

void SetPowerCut(Device& device, PowerCutPlan plan) { device.State().power_gate->Plan(std::move(plan)); }

void CutPower(Device& device) { device.State().power_gate->CutNow(device.State()); }

bool PowerIsCut(Device& device) { return device.State().power_gate->IsCut(); }

PowerCutRecord GetPowerCutRecord(Device& device) { return device.State().power_gate->Record(); }

std::vector<FileOp> FileOperations(Device& device) { return device.State().power_gate->Operations(); }

bool SetFileOpLog(Device& device, const std::filesystem::path& file) { return device.State().power_gate->SetLog(file); }

std::string FormatFileOp(const FileOp& op) {
  char seconds[32];
  // Three decimals hold whole milliseconds, so the time survives the round trip: 1234 becomes
  // "1.234" and is read back as 1234.
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(op.at_ms) / 1000.0);
  return std::to_string(op.index) + "\t" + seconds + "\t" + op.program + "\t" + FileOpKindName(op.kind) + "\t" +
         std::to_string(op.size) + "\t" + op.path + "\t" + op.target;
}

// A file that cannot be opened gives an empty list, and lines that are too short or have no valid
// index are skipped.
std::vector<FileOp> ReadFileOpLog(const std::filesystem::path& file) {
  std::vector<FileOp> ops;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // getline yields no field after a final tab, which is how FormatFileOp ends an operation
    // without a target; this adds the empty field.
    if (line.back() == '\t') f.emplace_back();
    if (f.size() < 6) continue;
    FileOp op;
    uint64_t n = 0;
    if (!ParseUnsigned(f[0], &op.index)) continue;
    op.at_ms = static_cast<int64_t>(std::llround(std::strtod(f[1].c_str(), nullptr) * 1000.0));
    op.program = f[2];
    for (int k = 0; k < static_cast<int>(std::size(kKindNames)); ++k) {
      if (f[3] == kKindNames[k]) op.kind = static_cast<FileOpKind>(k);
    }
    if (ParseUnsigned(f[4], &n)) op.size = n;
    op.path = f[5];
    if (f.size() > 6) op.target = f[6];
    ops.push_back(std::move(op));
  }
  return ops;
}

}  // namespace ce::sim
