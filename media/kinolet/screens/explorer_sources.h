// Where the explorer's lists come from: the storage roots of the parameter text, the start
// folder of a category start, and the tag groups of the music list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/kinolet/library/media_folder.h"

namespace kinolet {

// Explorer categories and the bits that enable their buttons.
enum ExplorerCategory : int32_t {
  kCategoryFolder = 1,
  kCategoryMyVideo = 2,
  kCategoryMyMusic = 3,
  kCategoryMyPhoto = 4,
  kCategoryMyList = 5,
};
inline constexpr int32_t CategoryBit(int32_t category) { return 1 << (category - 1); }
inline constexpr int32_t kOpenModeCategories = 0x1F;
inline constexpr int32_t kAddToQueueCategories = 0x17;

// The category after this one for the Mode key: 1, 2, 3, 4, 1 (MyList is not in the cycle).
int32_t NextCategoryInCycle(int32_t category);
// Scan selector of a media category (video 1, music 2, photo 4), 7 for the others.
int32_t CategorySelector(int32_t category);
// Text parameter naming a category start's folder (203, 204, 205), 200 for the others.
int32_t StartFolderParameter(int32_t category);

// A file's status line: its path from the second-to-last backslash on (all of it with fewer).
std::u16string ExplorerStatusText(std::u16string_view path);
// The first category present of Folder, MyVideo, MyMusic, MyPhoto (MyVideo first with a start
// folder); 0 when none. `present` tells whether a category's button is in the skin.
int32_t InitialCategory(bool startFolderGiven, const std::function<bool(int32_t category)>& present);

struct StorageRootsText {
  std::vector<std::u16string> roots;  // each path that was ended by '|'
  std::u16string startPath;           // the whole text when it holds no '|' ("\" when empty)
};
StorageRootsText ParseStorageRoots(std::u16string_view text);

// The name a root takes: the text after the path's last backslash.
std::u16string RootName(std::u16string_view path);

using FolderTest = std::function<bool(const std::u16string& path)>;
// Makes a child of the root for each root path that holds any file (or is "\"), sorted by
// name, and returns the start path (empty when roots were made).
std::u16string MakeStorageRoots(CMediaFolder& root, std::u16string_view text, const FolderTest& holdsFiles);

using TagTexts = std::array<std::u16string, 4>;
using TagReader = std::function<bool(const std::u16string& path, TagTexts& tags)>;
class CId3Reader;
// Tag texts 1 to 4 through the tag plug-in; false when it cannot read the file.
TagReader Id3TagReader(CId3Reader& reader);
// Fills the three group lists of the music list (by tag text 2, 3 and 4) once; true when built.
bool BuildMusicGroups(CMediaList& music, const TagReader& readTags);

}  // namespace kinolet
