// The device build's explorer lists: the two fixed storage roots and "All Video", kept to its
// first 500 files; the kind label of a file window and the sound of a tap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/kinolet/library/media_folder.h"

namespace kinolet {

inline constexpr const char16_t* kVariantRoots = u"\\sdmmc|\\MyFlashDisk|";
inline constexpr int32_t kVariantVideoLimit = 500;

using CardTest = std::function<bool(const std::u16string& path)>;

// Rebuilds the root list from the fixed roots (no test for files); while a card removal is
// handled, roots on the card are left out.
void MakeVariantRoots(CMediaFolder& root, bool busy, const CardTest& onCard);
// Fills an empty root list from every root with the files of a scan selector (1 videos, 2 music,
// 4 photos), keeps the first 500 in scan order, then sorts by name.
void FillVariantList(CMediaFolder& list, int32_t selector, const CMediaFolder& root, bool busy, const CardTest& onCard);
// Fills an empty root "All Video" from every root (videos only), keeps the first 500 in scan
// order, then sorts by name.
void FillVariantVideos(CMediaFolder& allVideo, const CMediaFolder& root, bool busy, const CardTest& onCard);
// "Video" for media types 1 and 4, "Audio" 2, "Photo" 3, "Media" otherwise.
const char16_t* VariantKindLabel(int32_t mediaType);

enum class TapSound { Ok, Ng };
// A tap on the up entry of a list without parent is refused (NG); every other tap is OK.
TapSound VariantTapSound(bool upEntry, bool listHasParent);

}  // namespace kinolet
