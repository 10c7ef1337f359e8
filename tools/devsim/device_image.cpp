/*
 * Provides the files a device root starts from, building them once per profile and reusing them
 * from a per-user cache in the temporary folder. CachedImage finds or builds the image;
 * InstallImage copies it into a root that has none yet. In both places a marker file stands for
 * "complete", so it has to appear last: the cache gets it by moving a finished image into place,
 * the root by copying it after everything else.
 */
#include "tools/devsim/device_image.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tools/imagegen/src/image_builder.h"

namespace devsim {
namespace {

namespace fs = std::filesystem;

// Where the platform keeps the card's partition while the card is out.
constexpr char kParkedCard[] = "stores/DSK1/Part00";
// Its presence is the test for a complete image in the cache and for a root that is already set
// up.
constexpr char kMarker[] = "image.txt";
constexpr char kSeed[] = "registry_seed.reg";

// Changes when the image's sources or the generator's code change.
std::string CacheKey() { return imagegen::SourceFingerprint({imagegen::DefaultSourceDir()}); }

}  // namespace

// The "none" profile is accepted as well; InstallImage returns for it before any image is looked
// up.
bool IsImageProfile(const std::string& name) {
  return name == imagegen::kProfileFresh || name == imagegen::kProfileConfigured || name == kImageNone;
}

fs::path CachedImage(const std::string& profile, std::string* error) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec) / ("navdevice-image-" + std::to_string(::getuid()));
  fs::create_directories(base, ec);
  // The cache folder is limited to its owner, as the temporary folder is shared between users.
  fs::permissions(base, fs::perms::owner_all, fs::perm_options::replace, ec);
  const fs::path final = base / (CacheKey() + "-" + profile);
  if (fs::exists(final / kMarker, ec)) return final;
  // Images of earlier builds are dropped after a day (a running copy of today's stays).
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code per entry: one that vanishes under a parallel run is skipped without
    // ending the loop.
    std::error_code old;
    if (it->last_write_time(old) < dayAgo && !old) fs::remove_all(it->path(), old);
  }
  // Built under a private name, then moved in one step: parallel runs never see half an image.
  std::string tmpl = (base / "build-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `tmpl`. The folder lies inside `base`, so the
  // later rename stays on one file system.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    *error = "cannot create a folder under " + base.string();
    return {};
  }
  const fs::path scratch = fs::path(tmpl) / "image";
  if (std::string e = imagegen::BuildImage({imagegen::DefaultSourceDir()}, profile, scratch); !e.empty()) {
    fs::remove_all(tmpl, ec);
    *error = "device image: " + e;
    return {};
  }
  // When a parallel run has stored the same image first, this rename fails on the non-empty
  // target. The error is not looked at; the marker test below accepts the other run's image, and
  // the scratch copy is removed either way.
  fs::rename(scratch, final, ec);
  fs::remove_all(tmpl, ec);
  if (!fs::exists(final / kMarker)) {
    *error = "device image: cannot store " + final.string();
    return {};
  }
  return final;
}

std::string InstallImage(const std::string& profile, const fs::path& root) {
  if (profile == kImageNone) return {};
  std::error_code ec;
  // A marked root is left as it is, so what the device changed in earlier runs survives.
  if (fs::exists(root / kMarker, ec)) return {};
  std::string error;
  const fs::path image = CachedImage(profile, &error);
  if (image.empty()) return error;
  // Files already in the root win over the image's. A copy that stopped half-way left no marker,
  // so the next run continues it.
  const auto options = fs::copy_options::recursive | fs::copy_options::skip_existing;
  fs::create_directories(root / "fs", ec);
  fs::copy(image / "fs", root / "fs", options, ec);
  if (ec) return "cannot copy the device image into " + root.string() + ": " + ec.message();
  if (fs::exists(image / "card")) {
    fs::create_directories(root / kParkedCard, ec);
    fs::copy(image / "card", root / kParkedCard, options, ec);
    if (ec) return "cannot copy the storage-card fixture: " + ec.message();
  }
  fs::copy_file(image / kSeed, root / kSeed, fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot copy the registry seed: " + ec.message();
  // Copied last: a failure in any step above returns earlier and leaves the root unmarked, to be
  // tried again.
  fs::copy_file(image / kMarker, root / kMarker, fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot mark the root: " + ec.message();
  return {};
}

// Gives an empty path when the root holds no seed, as after the "none" profile on a new root.
fs::path InstalledRegistrySeed(const fs::path& root) {
  std::error_code ec;
  return fs::exists(root / kSeed, ec) ? root / kSeed : fs::path();
}

}  // namespace devsim
