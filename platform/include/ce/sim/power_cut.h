// A power cut: the device stops at once, with its files as far as it had written them.
//
// Every change a guest makes to the device's files is one operation of the run (a file made,
// truncated, written, copied, renamed or deleted, a folder made or removed, attributes set,
// the registry snapshot written), numbered from 1 in the order they happen and listed with
// the device time, the program, the kind, the size and the device path.
//
// A cut is planned before the run: at a device time, at the Kth operation from a device time
// on (saves take no device time: this lands inside one), or inside the Nth operation of the
// run, over all files or over one file. The operation the cut lands in is left half done: a
// write (or a copy) leaves the first half of its bytes (or `write_bytes_kept`), every other
// kind does not happen. From then on no guest code runs: every guest thread stops where it is,
// at once or at its next call into the layer, and never runs or unwinds again (no destructor,
// no exit handler, no restart, no new program); the device takes no change to its files or
// registry snapshot. Host threads waiting for guest threads are let go (Process::Run returns
// STILL_ACTIVE). When the Device object goes, a device without power is not taken apart: its
// threads and memory are kept as they stood (the host process's memory, never freed), so that
// nothing of its programs runs. The files in the device root are then what a person finds at
// the next power-on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ce::sim {

class Device;

enum class FileOpKind { Create, Truncate, Write, Copy, Rename, Delete, MakeFolder, RemoveFolder, Attributes };
const char* FileOpKindName(FileOpKind kind);  // "create", "truncate", "write", ...

struct FileOp {
  uint64_t index = 0;   // 1-based, over the run
  int64_t at_ms = 0;    // device time
  std::string program;  // the guest process (UTF-8)
  FileOpKind kind = FileOpKind::Write;
  uint64_t size = 0;   // bytes written or copied; 0 for the others
  std::string path;    // device path as the program named it (UTF-8)
  std::string target;  // a rename's or copy's new name
};

struct PowerCutPlan {
  // At a device time (ms): no operation at or after it happens. With `op` set, the cut lands
  // inside the op-th operation at or after this time instead.
  std::optional<int64_t> at_ms;
  // Inside the op-th operation (1-based) of the run, or of `file` when given.
  std::optional<uint64_t> op;
  // A device path ("\MyFlashDisk\Shell\RegBack.fdf") or a bare name ("RegBack.fdf", any folder);
  // an operation counts for it when its path or its target names it. Case-insensitive.
  std::string file;
  // Bytes a cut write keeps; none: half of them.
  std::optional<uint64_t> write_bytes_kept;
};

// "T" (seconds), "T+K", "op=N", "op=N,file=NAME", each optionally ",keep=B". False with
// `error` set for bad text.
bool ParsePowerCut(const std::string& text, PowerCutPlan* plan, std::string* error);
std::string DescribePowerCut(const PowerCutPlan& plan);

// Plans the cut (replacing any earlier plan); from the host, before or during the run.
void SetPowerCut(Device& device, PowerCutPlan plan);
// From the host: cuts the power now (a planned time has come, or a test wants it now).
void CutPower(Device& device);
// True once the power is cut.
bool PowerIsCut(Device& device);
// What the cut landed in: the operation (index 0 for a cut between operations) and the time.
struct PowerCutRecord {
  bool cut = false;
  int64_t at_ms = 0;
  std::optional<FileOp> inside;  // the operation left half done (or not done)
  uint64_t bytes_kept = 0;       // of a cut write or copy
};
PowerCutRecord GetPowerCutRecord(Device& device);

// The operations done so far (the cut one included, as it was started).
std::vector<FileOp> FileOperations(Device& device);
// Also appends each operation as one line to `file` on the host as it happens (see
// FormatFileOp); an empty path stops it. False when the file cannot be made.
bool SetFileOpLog(Device& device, const std::filesystem::path& file);

// One tab-separated line: index, seconds, program, kind, size, path, target.
std::string FormatFileOp(const FileOp& op);
// Reads lines written by FormatFileOp (lines starting with '#' skipped).
std::vector<FileOp> ReadFileOpLog(const std::filesystem::path& file);

}  // namespace ce::sim
