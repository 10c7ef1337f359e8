// Tallywise's check: the list of the package installed last, taken from the card's
// configuration file, and each listed file's CRC-16 against the listed value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tallywise {

inline constexpr uint32_t kFileChunkBytes = 0x4000;

struct CheckEvents {
  // Before each checked file: its path and the percent of the list reached.
  std::function<void(const std::u16string& path, int percent)> progress;
  // A listed file that cannot be opened: its path and the platform's error code.
  std::function<void(const std::u16string& path, uint32_t error)> fileError;
  // "\SDMMC\Deployer.ini" is missing.
  std::function<void()> noConfiguration;
};

struct CheckResult {
  bool ok = true;
  size_t checked = 0;  // files whose CRC was taken
  std::u16string failedPath;
};

// The path of the list for the package value (0 shell, 1 digital TV, 2 video player);
// empty for another value, a missing key, or a missing configuration file (reported).
std::u16string ListPathFor(uint32_t package, const CheckEvents& events);

// Checks the list at the path; a list that cannot be opened passes without a check.
CheckResult CheckList(const std::u16string& listPath, const CheckEvents& events);

}  // namespace tallywise
