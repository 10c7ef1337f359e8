// Package files of the installer: cabinets (read and written with libgcab) holding the
// package's files and "_manifest.txt", which names the device path of each member:
//   <member name>|<device path>
// one per line; the member "Setup.dll", when present, is the package's installer hook.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet {

inline constexpr std::string_view kManifestName = "_manifest.txt";
inline constexpr std::string_view kSetupName = "Setup.dll";

struct Member {
  std::string name;  // as stored in the cabinet
  std::vector<uint8_t> bytes;
};

// Every member of the cabinet; nothing with `error` set when it is no readable cabinet.
std::optional<std::vector<Member>> ReadCabinet(std::span<const uint8_t> bytes, std::string* error);
// A cabinet of the members (one folder, uncompressed); false with `error` set on failure.
bool WriteCabinet(const std::vector<Member>& members, std::vector<uint8_t>& out, std::string* error);

struct Placement {
  std::string member;
  std::string devicePath;  // absolute ("\ShellDisk\Shell\Warden.exe"), 8-bit text
};
// The manifest's lines. A line is refused (nothing, `error` set) when it lacks the bar, names
// an empty member, or its path is not absolute, holds a "." or ".." part, an empty part, a
// colon, a quote or a control character. Empty lines and lines starting with '#' are skipped.
std::optional<std::vector<Placement>> ParseManifest(std::string_view text, std::string* error);
std::string FormatManifest(const std::vector<Placement>& placements);

}  // namespace cabinet
