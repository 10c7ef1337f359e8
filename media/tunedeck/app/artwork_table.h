// Tunedeck's pictures: the bitmap resources of the program and the placeholder artwork drawn
// for them when the device image is built (the device's own artwork is not part of the system).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "ce/resources.h"

namespace tunedeck {

enum class ArtKind : uint8_t { kButton, kIcon, kListBg, kPicture, kPlayBg, kRow, kTab, kThumb, kToggle, kTrack };
enum class Glyph : uint8_t {
  kAlbums,
  kAuthors,
  kBack,
  kClose,
  kDisc,
  kNext,
  kNone,
  kNote,
  kPause,
  kPlay,
  kPlaylist,
  kPrev,
  kRandom,
  kRepeat,
  kSongs,
  kStop
};

struct ArtworkEntry {
  uint32_t id;
  int32_t width;
  int32_t height;
  ArtKind kind;
  Glyph glyph;
  char variant;                // 'n' normal, 'p' pressed, 'd' disabled; rows: 'e' even, 'o' odd
  bool deviceVariant = false;  // the device variant's own look (identifiers 3xxx)
};

const std::span<const ArtworkEntry> ArtworkEntries();
const std::span<const ce::BitmapResource> BitmapResources();

// Writes every picture as a 24-bit BMP into the host folder of "\ShellDisk\Shell\Tunedeck".
bool WriteArtwork(const std::filesystem::path& folder);

}  // namespace tunedeck
