/*
 * Builds a root folder with one child for each accepted fixed storage path, then fills flat file
 * lists by scanning those children. MakeVariantRoots has to run first, because FillVariantList
 * takes its paths from the root's children. The last two functions are plain mappings without
 * state.
 */
#include "media/kinolet/variant/variant_video_list.h"

#include "media/kinolet/screens/explorer_sources.h"

namespace kinolet {

void MakeVariantRoots(CMediaFolder& root, bool busy, const CardTest& onCard) {
  root.Clear();
  const StorageRootsText parsed = ParseStorageRoots(kVariantRoots);
  for (const std::u16string& path : parsed.roots) {
    // An empty onCard leaves nothing out, even while busy.
    if (busy && onCard && onCard(path + u"\\test.txt")) continue;
    auto* child = new CMediaFolder(RootName(path), &root);
    child->SetPath(path);
    root.InsertChild(child, -1);
  }
  if (root.GetChildCount() > 0) root.SortChildren();
}

void FillVariantList(CMediaFolder& list, int32_t selector, const CMediaFolder& root, bool busy,
                     const CardTest& onCard) {
  // A list that has a parent or already holds items stays untouched, so a repeated call adds no
  // duplicates.
  if (list.GetParent() != nullptr || list.GetItemCount() > 0) return;
  for (int32_t i = 0; i < root.GetChildCount(); ++i) {
    const auto* child = static_cast<const CMediaFolder*>(root.GetChild(i));
    if (busy && onCard && onCard(child->GetPath() + u"\\test.txt")) continue;
    list.ScanFiles(child->GetPath(), selector);
  }
  while (list.GetItemCount() > kVariantVideoLimit) list.RemoveItemAt(list.GetItemCount() - 1);
  list.Sort(1, true);
}

void FillVariantVideos(CMediaFolder& allVideo, const CMediaFolder& root, bool busy, const CardTest& onCard) {
  FillVariantList(allVideo, 1, root, busy, onCard);
}

const char16_t* VariantKindLabel(int32_t mediaType) {
  switch (mediaType) {
    case 1:
    case 4:
      return u"Video";
    case 2:
      return u"Audio";
    case 3:
      return u"Photo";
    default:
      return u"Media";
  }
}

TapSound VariantTapSound(bool upEntry, bool listHasParent) {
  return (upEntry && !listHasParent) ? TapSound::Ng : TapSound::Ok;
}

}  // namespace kinolet
