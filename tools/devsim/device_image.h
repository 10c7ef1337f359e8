// The default device image for a device root: generated once per profile and generator
// build into a cache folder, then copied into a root that holds no image yet.
#pragma once

#include <filesystem>
#include <string>

namespace devsim {

// "fresh" (first boot: touch calibration), "configured" (the default) or "none".
inline constexpr char kImageNone[] = "none";
bool IsImageProfile(const std::string& name);

// The generated image of a profile, built when the cache lacks it. Empty path and `error`
// set when generation fails.
std::filesystem::path CachedImage(const std::string& profile, std::string* error);

// Copies the image into the device root unless the root already holds one (its
// "image.txt"): the device file system, the storage-card fixture (parked until the card is
// inserted) and the registry seed. Files already in the root are kept. Empty, or the error.
std::string InstallImage(const std::string& profile, const std::filesystem::path& root);

// The registry seed an installed image put into the root (empty path when none).
std::filesystem::path InstalledRegistrySeed(const std::filesystem::path& root);

}  // namespace devsim
