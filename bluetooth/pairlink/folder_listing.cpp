/*
 * Turns an XML folder listing into three bounded lists of folders, music and photos, and presents
 * them to callers as one numbered list. ParseXml loads the document, lets CacheItems sort its
 * elements by tag and file ending, and closes it again. GetItemNums and GetItem depend on the same
 * counts and switches, so a change to one must be matched in the other: folders come first, then
 * music, then photos, and a kind switched off takes up no index.
 */
#include "bluetooth/pairlink/folder_listing.h"

#include <algorithm>

namespace {

// The upper-cased name is at least 5 characters and the first `ext` in it ends it.
bool EndsWithFirst(std::u16string_view name, std::u16string_view ext) {
  // Room for a dot, three letters and at least one character before them.
  if (name.size() < 5) return false;
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  // Because the first match must end the name, "a.mp3.mp3" is refused: it is found at 1, and 1 + 4
  // is not 9.
  const size_t at = upper.find(ext);
  return at != std::u16string::npos && at + ext.size() == upper.size();
}

}  // namespace

bool CFolderListing::IsMusicFile(std::u16string_view name) {
  return EndsWithFirst(name, u".MP3") || EndsWithFirst(name, u".WMA") || EndsWithFirst(name, u".WAV");
}

bool CFolderListing::IsPhotoFile(std::u16string_view name) { return EndsWithFirst(name, u".JPG"); }

bool CFolderListing::IsSafeName(std::u16string_view name) {
  // Two dots are refused anywhere in the name, so "a..b" fails too.
  if (name.empty() || name == u"." || name.find(u"..") != std::u16string_view::npos) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':'; });
}

void CFolderListing::ResetData() {
  folderCount_ = musicCount_ = photoCount_ = 0;
  listPhotos_ = listMusic_ = true;
}

bool CFolderListing::ParseXml(const char16_t* path, bool root) {
  root_ = root;
  folderCount_ = musicCount_ = photoCount_ = 0;
  // Cleared before loading, so a document that cannot be loaded leaves an empty listing that is
  // not marked ready.
  dataReady_ = false;
  if (!CreateXmlDoc(path)) return false;
  CacheItems();
  CloseXmlDoc();
  dataReady_ = true;
  return true;
}

void CFolderListing::CacheItems() {
  // Below the root, these two entries take the first places and count towards kMaxItems. They are
  // set before the document is looked at, so even an empty listing offers a way back.
  if (!root_) {
    folders_[0] = CFtpItem{u"[root]", CFtpItem::kRoot, 0};
    folders_[1] = CFtpItem{u"[upper]", CFtpItem::kUpper, 0};
    folderCount_ = 2;
  }
  if (!document_) return;
  xmldom::Node listing = document_->selectSingleNode(u"folder-listing");
  if (!listing) return;
  xmldom::NodeList nodes = listing.childNodes();
  nodes.reset();
  for (xmldom::Node n = nodes.nextNode(); n && folderCount_ < kMaxItems; n = nodes.nextNode()) {
    if (!n.isElement() || n.baseName() != u"folder") continue;
    const xmldom::NamedNodeMap attributes = n.attributes();
    mfc::CString name;
    // A folder without a name ends the whole reading, files included, while an unsafe name skips
    // just that folder.
    if (!GetAttribute(u"name", &attributes, &name)) return;
    const std::u16string text(name.GetString());
    if (!IsSafeName(text)) continue;
    folders_[static_cast<size_t>(folderCount_++)] = CFtpItem{text, CFtpItem::kFolder, 0};
  }
  nodes.reset();
  for (xmldom::Node n = nodes.nextNode(); n; n = nodes.nextNode()) {
    if (!n.isElement() || n.baseName() != u"file") continue;
    const xmldom::NamedNodeMap attributes = n.attributes();
    mfc::CString name;
    int size = -1;
    if (!GetAttribute(u"name", &attributes, &name) || !GetAttribute(u"size", &attributes, &size)) return;
    const std::u16string text(name.GetString());
    // Negative sizes are dropped here, which keeps the later casts to uint32_t from turning them
    // into huge values.
    if (!IsSafeName(text) || size < 0) continue;
    if (IsMusicFile(text)) {
      // A full music list drops further music but lets the loop go on, so photos behind it are
      // still found.
      if (musicCount_ < kMaxItems)
        music_[static_cast<size_t>(musicCount_++)] = CFtpItem{text, CFtpItem::kFile, static_cast<uint32_t>(size)};
    } else if (IsPhotoFile(text)) {
      if (photoCount_ >= kMaxItems) return;
      photos_[static_cast<size_t>(photoCount_++)] = CFtpItem{text, CFtpItem::kFile, static_cast<uint32_t>(size)};
    }
  }
}

int CFolderListing::GetItemNums() const {
  return folderCount_ + (listPhotos_ ? photoCount_ : 0) + (listMusic_ ? musicCount_ : 0);
}

const CFtpItem* CFolderListing::GetItem(int i) const {
  if (i < 0) return nullptr;
  if (i < folderCount_) return &folders_[static_cast<size_t>(i)];
  // From here i counts within the rest. With 2 folders and 3 music files, index 6 becomes 4, then
  // 1, the second photo; with music switched off it stays 4 and means the fifth photo.
  i -= folderCount_;
  if (listMusic_) {
    if (i < musicCount_) return &music_[static_cast<size_t>(i)];
    i -= musicCount_;
  }
  if (listPhotos_ && i < photoCount_) return &photos_[static_cast<size_t>(i)];
  return nullptr;
}
