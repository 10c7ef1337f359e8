// "Deployer.ini" beside Deployer: the three packages (relative paths and expected CRC-16 in
// decimal) and the switches of the shell package.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace deployer {

inline constexpr size_t kPackages = 3;  // shell, digital TV, video player

struct DeployerConfig {
  std::array<std::u16string, kPackages> cabPath;  // absolute; empty when unset or refused
  std::array<uint32_t, kPackages> crc{};          // 0: no check
  int32_t nonShell = 0;
  int32_t formatPart01 = 0;
};

// A package path from the file, made absolute under `folder` (which ends with a backslash).
// Refused (empty) when it is absolute, holds a ".." part, a quote or a colon, or names no
// file inside the folder.
std::u16string ResolveCabPath(const std::u16string& folder, const std::u16string& cabPath);

// Reads the file in `folder` when it exists (else every value stays empty or 0).
DeployerConfig ReadDeployerConfig(const std::u16string& folder);

}  // namespace deployer
