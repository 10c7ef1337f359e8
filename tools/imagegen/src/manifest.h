// The asset manifest: one line per file of the device image.
//
//   KIND DEVICE-PATH key=value ...        ("#" starts a comment line; a value with blanks is
//                                          written in double quotes)
// Kinds: png, bmp (pictures), wav (beeps), copy (a file from files/), table (generated XML),
// langfiles (the player's language files), regback (the registry backup record), registry
// (the registry seed), autorun (the card's autorun header), dir (an empty folder), part (a
// picture drawn into the alpha PNG listed before it under the same path, at=X,Y).
// A device path below "\SDMMC\" belongs to the storage-card fixture; a path without a leading
// backslash names a file beside the device tree (the registry seed).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imagegen {

struct Asset {
  std::string kind;
  std::string path;  // device path as the device sees it
  std::map<std::string, std::string> keys;
  int line = 0;

  std::string Get(const std::string& key, const std::string& fallback = {}) const;
  bool Has(const std::string& key) const { return keys.count(key) != 0; }
  // The profiles an asset belongs to: "profile=configured" limits it to one.
  bool InProfile(const std::string& profile) const;
};

struct Manifest {
  std::vector<Asset> assets;
  // The asset at this device path (case-insensitive), or null.
  const Asset* Find(const std::string& devicePath) const;
};

// Parses manifest text; nullopt with `error` ("line N: why") on a malformed line.
std::optional<Manifest> ParseManifest(const std::string& text, std::string* error);

// Splits "a|b|c" (sep '|') into parts; an empty text gives none.
std::vector<std::string> SplitList(const std::string& text, char sep);
// "WxH" -> width, height; false when malformed or not positive.
bool ParseSize(const std::string& text, int* width, int* height);
// Lower-case ASCII copy.
std::string Lower(std::string s);
// Device path with every "\\" run made one and without a trailing backslash.
std::string NormalisePath(const std::string& devicePath);
// Last component of a device path.
std::string BaseName(const std::string& devicePath);

}  // namespace imagegen
