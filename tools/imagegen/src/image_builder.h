// Writes the whole default device image for one profile:
//   OUT/fs/...                the device's file system ("\ShellDisk\Shell\..." -> fs/ShellDisk/Shell/...)
//   OUT/card/...              the storage-card fixture ("\SDMMC\..." -> card/...)
//   OUT/registry_seed.reg     the registry seed
//   OUT/image.txt             profile and fingerprint of the sources it was built from
// The same sources give the same bytes on every run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/imagegen/src/canvas.h"
#include "tools/imagegen/src/manifest.h"

namespace imagegen {

inline constexpr char kProfileFresh[] = "fresh";
inline constexpr char kProfileConfigured[] = "configured";

// The generator's own sources: manifest.txt, strings.txt, layout.txt and files/.
struct ImageSources {
  std::filesystem::path dir;
};

// The folder holding the committed sources (set by the build).
std::filesystem::path DefaultSourceDir();

// Hash (hex) of every source file, the generator's code included: equal sources, equal image.
std::string SourceFingerprint(const ImageSources& sources);

// Writes the image into `out` (created; an existing tree is replaced). Empty, or the error.
std::string BuildImage(const ImageSources& sources, const std::string& profile, const std::filesystem::path& out);

// Host path of a device path inside an image folder.
std::filesystem::path HostPathOf(const std::filesystem::path& out, const std::string& devicePath);

// Every picture of the image with its device path (for the gallery and the checks).
struct NamedPicture {
  std::string path;
  std::string mode;  // "opaque", "alpha", "key:RRGGBB"
  Canvas pixels;
};
std::string RenderAllPictures(const ImageSources& sources, std::vector<NamedPicture>* out);

// Reads a source file; empty string and `ok` false when missing.
std::string ReadSource(const ImageSources& sources, const std::string& name, bool* ok);

}  // namespace imagegen
