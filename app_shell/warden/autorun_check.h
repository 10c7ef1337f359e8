// The storage card's autorun check: "AUTORUN.INF" read and checked (its header, then the
// CRC-16 of the program's first 512 bytes), and the program started for modes 1 and 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ce/types.h"

namespace warden {

struct AutorunStart {
  ce::HANDLE process;  // the caller closes it (mode 2: after waiting for the program)
  uint8_t mode = 0;
  std::u16string programPath;
};

// Runs the check on the calling guest thread; nothing when a check fails, the mode starts
// nothing or the program cannot be started.
std::optional<AutorunStart> StartCardAutorun();

}  // namespace warden
