// CMediaItem: one media file of the player's library; a notifier (code 1100 with the field).
#pragma once

#include <cstdint>
#include <string>

#include "ce/gdi.h"
#include "media/kinolet/services/notifier.h"

namespace kinolet {

class CMediaList;
class CPlayListFile;

// Field numbers sent with code 1100.
enum ItemField : int32_t {
  kFieldName = 1,
  kFieldPath = 2,
  kFieldFileSize = 3,
  kFieldFileTime = 4,
  kFieldMediaType = 5,
  kFieldFormat = 6,
  kFieldThumbnail = 20,
  kFieldChecked = 21,
  kFieldValid = 22,
  kFieldPlayed = 23,
};

// Media types.
enum MediaType : int32_t { kMediaOther = 0, kMediaRaw = 1, kMediaAudio = 2, kMediaPhoto = 3, kMediaVideo = 4 };

// A screen-compatible copy of a bitmap; null for a null source or when none can be made.
ce::HBITMAP CopyBitmap(ce::HBITMAP source);

class CMediaItem : public CNotifier {
 public:
  explicit CMediaItem(CMediaList* parent);
  ~CMediaItem() override;

  CMediaList* GetParent() const { return parent_; }
  void SetName(const std::u16string& name);
  const std::u16string& GetName() const { return name_; }
  // Stores the path and names the item after the file (without folder and extension; a name
  // without extension is kept whole).
  void SetPath(const std::u16string& path);
  const std::u16string& GetPath() const { return path_; }
  void SetFileSize(uint64_t size);
  uint64_t GetFileSize() const { return fileSize_; }
  void SetFileTime(uint64_t time);
  uint64_t GetFileTime() const { return fileTime_; }
  void SetMediaType(int32_t type);
  int32_t GetMediaType() const { return mediaType_; }
  void SetFormat(int32_t format);
  int32_t GetFormat() const { return format_; }
  void SetTagText1(const std::u16string& t) { tags_[0] = t; }
  void SetTagText2(const std::u16string& t) { tags_[1] = t; }
  void SetTagText3(const std::u16string& t) { tags_[2] = t; }
  void SetTagText4(const std::u16string& t) { tags_[3] = t; }
  const std::u16string& GetTagText1() const { return tags_[0]; }
  const std::u16string& GetTagText2() const { return tags_[1]; }
  const std::u16string& GetTagText3() const { return tags_[2]; }
  const std::u16string& GetTagText4() const { return tags_[3]; }
  // Takes ownership; always notifies.
  void SetThumbnail(ce::HBITMAP bitmap);
  ce::HBITMAP GetThumbnail() const { return thumbnail_; }
  uint8_t HasThumbnailFlag() const { return thumbnailFlag_; }
  bool IsChecked() const { return checked_ != 0; }
  void SetChecked(bool on);
  bool IsValid() const { return valid_ != 0; }
  void SetValid(bool on);
  bool IsPlayed() const { return played_ != 0; }
  void SetPlayed(bool on);
  // Copies everything but the three marks; the thumbnail as a copy.
  void CopyTo(CMediaItem* target) const;
  // Record of the play-list file, fields by the file's version. False only without a file.
  bool Read(CPlayListFile* file);
  bool Write(CPlayListFile* file) const;

  // Extra values, stored in files and usable as sort keys.
  int32_t extraInt[5] = {};
  double extraReal = 0;
  int16_t extraShort[5] = {};
  int32_t extraInt6 = 0;

 private:
  CMediaList* parent_;
  std::u16string name_;
  std::u16string path_;
  uint64_t fileSize_ = 0;
  uint64_t fileTime_ = 0;
  int32_t mediaType_ = 0;
  int32_t format_ = 0;
  std::u16string tags_[4];
  ce::HBITMAP thumbnail_{};
  uint8_t thumbnailFlag_ = 1;
  uint8_t checked_ = 0;
  uint8_t valid_ = 1;
  uint8_t played_ = 0;
};

}  // namespace kinolet
