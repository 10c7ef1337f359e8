// The gate every change to the device's files passes: numbers and lists the operations, and
// stops the device when a planned power cut comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ce/sim/power_cut.h"

namespace ce::sim {

struct DeviceState;

class PowerCutGate {
 public:
  ~PowerCutGate();

  struct Verdict {
    bool proceed = true;  // false: the power is off, the operation does not happen
    bool cut = false;     // the power goes inside this operation: do `keep` bytes of it, then stop
    uint64_t keep = 0;    // bytes a cut write or copy keeps
  };
  // Before a change: records it and says how much of it happens. A cut stops the device (its
  // threads stop where they are, none unwinds) and leaves every later change undone; the
  // caller does what the verdict keeps and then stops its own thread (StopIfPowerOff).
  Verdict Begin(DeviceState& d, FileOpKind kind, std::u16string_view path, uint64_t size,
                std::u16string_view target = {});

  void Plan(PowerCutPlan plan);
  void CutNow(DeviceState& d);
  bool IsCut();
  PowerCutRecord Record();
  std::vector<FileOp> Operations();
  bool SetLog(const std::filesystem::path& file);

 private:
  bool Matches(const std::string& path) const;
  void StopDevice(DeviceState& d, const std::string& why);

  std::mutex mu_;
  PowerCutPlan plan_;
  std::vector<FileOp> ops_;
  uint64_t since_time_ = 0;  // operations at or after plan_.at_ms
  uint64_t on_file_ = 0;     // operations on plan_.file
  PowerCutRecord record_;
  std::FILE* log_ = nullptr;
};

}  // namespace ce::sim
