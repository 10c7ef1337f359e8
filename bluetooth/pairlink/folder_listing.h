// CFolderListing: a phone folder's listing ("folder-listing" document) read into lists of
// folders, music files and photo files, at most 128 of each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bluetooth/pairlink/xml_object.h"

struct CFtpItem {
  enum Type : int32_t { kRoot = 0, kUpper = 1, kFolder = 2, kFile = 3 };
  std::u16string name;
  int32_t type = kFolder;
  uint32_t size = 0;  // bytes; 0 for folders
};

class CFolderListing : public CXmlObject {
 public:
  static constexpr int32_t kMaxItems = 128;

  CFolderListing() { ResetData(); }

  // Reads the listing file; `root`: it lists the root folder (no "[root]"/"[upper]" items).
  bool ParseXml(const char16_t* path, bool root);
  void ResetData();
  void ListMusicFile(bool on) { listMusic_ = on; }
  void ListPhotoFile(bool on) { listPhotos_ = on; }
  bool IfDataReady() const { return dataReady_; }
  int GetItemNums() const;
  // Folders first, then music files (when listed), then photos (when listed); null beyond.
  const CFtpItem* GetItem(int i) const;

  static bool IsMusicFile(std::u16string_view name);
  static bool IsPhotoFile(std::u16string_view name);
  // A name the phone may give: one path component, no "..", ':' or control characters.
  static bool IsSafeName(std::u16string_view name);

 protected:
  void ParseXmlDoc() override { CacheItems(); }
  virtual void CacheItems();

 private:
  int32_t folderCount_ = 0, musicCount_ = 0, photoCount_ = 0;
  bool listPhotos_ = true, listMusic_ = true, root_ = false, dataReady_ = false;
  std::array<CFtpItem, kMaxItems> folders_{}, music_{}, photos_{};
};
