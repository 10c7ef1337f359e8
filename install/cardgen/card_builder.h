// The install card made from a generated device image: the shell, digital-TV and video-player
// packages (cabinets of the image's files, the digital-TV version text and the model file's shell
// version replaced by the new one), their CRC lists, "Deployer.ini" with the packages' CRC-16, the card's programs and
// a valid 300-byte "AUTORUN.INF" that names "\SDMMC\Deployer.exe".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cardgen {

struct CardOptions {
  std::filesystem::path imageFs;  // the image's device file system (holds "ShellDisk")
  std::filesystem::path out;      // the card folder (created; files in it are replaced)
  std::string version = "2.0";    // the new version text of the packages
};

// The model file's bytes with [Shell] "Version" set to version (what the Information applet shows):
// the line is replaced, or added to the section, or the section added at the end.
std::vector<uint8_t> WithShellVersion(const std::vector<uint8_t>& modelFile, const std::string& version);

// The autorun header for the program bytes (mode 1 or 2, path at most 294 bytes).
std::vector<uint8_t> AutorunHeader(uint8_t mode, const std::string& programPath, const std::vector<uint8_t>& program);

// Builds the card; empty, or what went wrong.
std::string BuildCard(const CardOptions& options);

}  // namespace cardgen
