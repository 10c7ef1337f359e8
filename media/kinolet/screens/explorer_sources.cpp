/*
 * Supplies the explorer with its starting data: which category comes first, which storage roots
 * exist, and how music is grouped by tag. The root text is split, tested path by path and turned
 * into child folders. The music list is tagged once, then sorted anew for each group so that one
 * pass can cut it into folders. The folder test, the button test and the tag reader are passed in
 * as functions.
 */
#include "media/kinolet/screens/explorer_sources.h"

#include "media/kinolet/io/id3_reader.h"

namespace kinolet {

int32_t NextCategoryInCycle(int32_t category) {
  return (category >= kCategoryFolder && category < kCategoryMyPhoto) ? category + 1 : kCategoryFolder;
}

int32_t CategorySelector(int32_t category) {
  switch (category) {
    case kCategoryMyVideo:
      return 1;
    case kCategoryMyMusic:
      return 2;
    case kCategoryMyPhoto:
      return 4;
    default:
      return 7;
  }
}

int32_t StartFolderParameter(int32_t category) {
  switch (category) {
    case kCategoryMyVideo:
      return 203;
    case kCategoryMyMusic:
      return 204;
    case kCategoryMyPhoto:
      return 205;
    default:
      return 200;
  }
}

std::u16string ExplorerStatusText(std::u16string_view path) {
  // "\Disk\Music\a.mp3" gives "\Music\a.mp3". The test for 0 keeps last - 1 from wrapping around.
  const size_t last = path.rfind(u'\\');
  if (last == std::u16string_view::npos || last == 0) return std::u16string(path);
  const size_t before = path.rfind(u'\\', last - 1);
  return std::u16string(before == std::u16string_view::npos ? path : path.substr(before));
}

int32_t InitialCategory(bool startFolderGiven, const std::function<bool(int32_t category)>& present) {
  if (startFolderGiven && present(kCategoryMyVideo)) return kCategoryMyVideo;
  for (int32_t c = kCategoryFolder; c <= kCategoryMyPhoto; ++c) {
    if (present(c)) return c;
  }
  return 0;
}

StorageRootsText ParseStorageRoots(std::u16string_view text) {
  StorageRootsText out;
  if (text.find(u'|') == std::u16string_view::npos) {
    out.startPath = text.empty() ? std::u16string(u"\\") : std::u16string(text);
    return out;
  }
  // "\A||\B|" gives the roots "\A" and "\B"; the empty piece is skipped, and text after the last
  // bar is dropped.
  size_t start = 0;
  for (size_t bar = text.find(u'|'); bar != std::u16string_view::npos; bar = text.find(u'|', start)) {
    if (bar > start) out.roots.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  return out;
}

std::u16string RootName(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string MakeStorageRoots(CMediaFolder& root, std::u16string_view text, const FolderTest& holdsFiles) {
  StorageRootsText parsed = ParseStorageRoots(text);
  for (const std::u16string& path : parsed.roots) {
    // Without a folder test, "\" is the one path that passes.
    if (path != u"\\" && !(holdsFiles && holdsFiles(path))) continue;
    auto* child = new CMediaFolder(RootName(path), &root);
    child->SetPath(path);
    root.InsertChild(child, -1);
  }
  root.SortChildren();
  return parsed.startPath;
}

TagReader Id3TagReader(CId3Reader& reader) {
  // The reader is held by reference, so it must outlive the returned function.
  return [&reader](const std::u16string& path, TagTexts& tags) {
    if (!reader.ParseFile(path.c_str())) return false;
    for (int32_t i = 0; i < 4; ++i) tags[static_cast<size_t>(i)] = reader.GetText(i + 1);
    return true;
  };
}

namespace {

const std::u16string& GroupTag(const CMediaItem& item, int32_t group) {
  switch (group) {
    case 0:
      return item.GetTagText2();
    case 1:
      return item.GetTagText3();
    default:
      return item.GetTagText4();
  }
}

constexpr int32_t kGroupSortModes[3] = {14, 13, 15};

}  // namespace

bool BuildMusicGroups(CMediaList& music, const TagReader& readTags) {
  // The three group lists must already be children 0 to 2 of the music list.
  if (music.IsGrouped() || music.GetChildCount() < 3) return false;
  const int32_t count = music.GetItemCount();
  if (readTags) {
    for (int32_t i = 0; i < count; ++i) {
      CMediaItem* item = music.GetItem(i);
      TagTexts tags;
      // A file whose tags cannot be read keeps the tag texts it has.
      if (item == nullptr || !readTags(item->GetPath(), tags)) continue;
      item->SetTagText1(tags[0]);
      item->SetTagText2(tags[1]);
      item->SetTagText3(tags[2]);
      item->SetTagText4(tags[3]);
    }
  }
  for (int32_t group = 0; group < 3; ++group) {
    CMediaList* groupList = music.GetChild(group);
    // The loop opens a folder whenever the tag differs from the one before, so equal tags must
    // stand together by now.
    music.Sort(kGroupSortModes[group], true);
    CMediaList* current = nullptr;
    std::u16string previous;
    for (int32_t i = 0; i < count; ++i) {
      const CMediaItem* item = music.GetItem(i);
      if (item == nullptr) continue;
      const std::u16string& tag = GroupTag(*item, group);
      if (tag.empty()) continue;
      if (current == nullptr || tag != previous) {
        current = new CMediaFolder(tag, groupList);
        groupList->InsertChild(current, -1);
        previous = tag;
      }
      // The group gets its own copy; the item stays in the music list.
      auto* copy = new CMediaItem(current);
      item->CopyTo(copy);
      current->InsertItem(copy, -1);
    }
  }
  music.SetGrouped(true);
  music.Sort(1, true);
  return true;
}

}  // namespace kinolet
