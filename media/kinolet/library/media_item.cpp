/*
 * Holds the data of one media file and reports changes to the parent list, which is attached as a
 * listener for the item's whole life. Setters store first and notify second, so a listener reads
 * the new value; except for the thumbnail, an equal value is dropped silently. CopyTo, Read and
 * Write go to the fields directly. Read and Write share one field order and must be changed
 * together.
 */
#include "media/kinolet/library/media_item.h"

#include "media/kinolet/library/media_list.h"
#include "media/kinolet/library/play_list_file.h"

namespace kinolet {

ce::HBITMAP CopyBitmap(ce::HBITMAP source) {
  if (!source) return ce::HBITMAP{};
  ce::BITMAP info{};
  if (ce::GetObject(source, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight == 0) return ce::HBITMAP{};
  const int width = info.bmWidth;
  // The height is negative for a top-down bitmap: -240 means 240 rows.
  const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  // Made for the screen, since a fresh memory DC holds a monochrome bitmap and would give a copy
  // without colour.
  const ce::HBITMAP copy = ce::CreateCompatibleBitmap(screen, width, height);
  if (copy) {
    const ce::HDC src = ce::CreateCompatibleDC(screen);
    const ce::HDC dst = ce::CreateCompatibleDC(screen);
    const ce::HGDIOBJ oldSrc = ce::SelectObject(src, source);
    const ce::HGDIOBJ oldDst = ce::SelectObject(dst, copy);
    ce::BitBlt(dst, 0, 0, width, height, src, 0, 0, ce::SRCCOPY);
    // GDI cannot delete a bitmap that is still selected into a DC, so both are released before the
    // DCs go. The caller owns the copy.
    ce::SelectObject(src, oldSrc);
    ce::SelectObject(dst, oldDst);
    ce::DeleteDC(src);
    ce::DeleteDC(dst);
  }
  ce::ReleaseDC(ce::HWND{}, screen);
  return copy;
}

CMediaItem::CMediaItem(CMediaList* parent) : parent_(parent) {
  if (parent_ != nullptr) AddListener(parent_->Listener());
}

CMediaItem::~CMediaItem() {
  // Uses the parent's listener, so the parent must still exist here; CMediaList deletes its items
  // before its own members go.
  if (parent_ != nullptr) RemoveListener(parent_->Listener());
  if (thumbnail_) ce::DeleteObject(thumbnail_);
}

void CMediaItem::SetName(const std::u16string& name) {
  if (name == name_) return;
  name_ = name;
  Notify(kNotifyItemChanged, this, kFieldName);
}

void CMediaItem::SetPath(const std::u16string& path) {
  if (path == path_) return;
  path_ = path;
  const size_t slash = path.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  // "\Card\Trip.2.wmv" becomes "Trip.2", while ".cover" stays whole because its dot is the first
  // character.
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  name_ = name;
  // Sent once for both changes: a listener showing the name must also react to kFieldPath.
  Notify(kNotifyItemChanged, this, kFieldPath);
}

void CMediaItem::SetFileSize(uint64_t size) {
  if (size == fileSize_) return;
  fileSize_ = size;
  Notify(kNotifyItemChanged, this, kFieldFileSize);
}

void CMediaItem::SetFileTime(uint64_t time) {
  if (time == fileTime_) return;
  fileTime_ = time;
  Notify(kNotifyItemChanged, this, kFieldFileTime);
}

void CMediaItem::SetMediaType(int32_t type) {
  if (type == mediaType_) return;
  mediaType_ = type;
  Notify(kNotifyItemChanged, this, kFieldMediaType);
}

void CMediaItem::SetFormat(int32_t format) {
  if (format == format_) return;
  format_ = format;
  Notify(kNotifyItemChanged, this, kFieldFormat);
}

void CMediaItem::SetThumbnail(ce::HBITMAP bitmap) {
  // Setting the handle already held must not delete it.
  if (thumbnail_ && thumbnail_ != bitmap) ce::DeleteObject(thumbnail_);
  thumbnail_ = bitmap;
  thumbnailFlag_ = bitmap ? 1 : 0;
  Notify(kNotifyItemChanged, this, kFieldThumbnail);
}

void CMediaItem::SetChecked(bool on) {
  if (on == IsChecked()) return;
  checked_ = on ? 1 : 0;
  Notify(kNotifyItemChanged, this, kFieldChecked);
}

void CMediaItem::SetValid(bool on) {
  if (on == IsValid()) return;
  valid_ = on ? 1 : 0;
  Notify(kNotifyItemChanged, this, kFieldValid);
}

void CMediaItem::SetPlayed(bool on) {
  if (on == IsPlayed()) return;
  played_ = on ? 1 : 0;
  Notify(kNotifyItemChanged, this, kFieldPlayed);
}

void CMediaItem::CopyTo(CMediaItem* target) const {
  if (target == nullptr || target == this) return;
  target->name_ = name_;
  target->path_ = path_;
  target->fileSize_ = fileSize_;
  target->fileTime_ = fileTime_;
  target->mediaType_ = mediaType_;
  target->format_ = format_;
  for (int i = 0; i < 5; ++i) target->extraInt[i] = extraInt[i];
  target->extraReal = extraReal;
  for (int i = 0; i < 5; ++i) target->extraShort[i] = extraShort[i];
  target->extraInt6 = extraInt6;
  for (int i = 0; i < 4; ++i) target->tags_[i] = tags_[i];
  // Goes through the setter, so the target frees its old bitmap and notifies. A source without a
  // thumbnail leaves the target's as it is.
  if (thumbnail_) target->SetThumbnail(CopyBitmap(thumbnail_));
}

bool CMediaItem::Read(CPlayListFile* file) {
  if (file == nullptr) return false;
  const int32_t version = file->GetVersion();
  // Such files hold no item fields, so nothing is read and the item keeps its defaults.
  if (version < 1) return true;
  file->ReadString(name_);
  file->ReadString(path_);
  int64_t v64 = 0;
  // Read through a temporary so that a failed read leaves the old value.
  if (file->ReadInt64(v64)) fileSize_ = static_cast<uint64_t>(v64);
  if (file->ReadInt64(v64)) fileTime_ = static_cast<uint64_t>(v64);
  file->ReadInt32(mediaType_);
  file->ReadInt32(format_);
  for (int32_t& v : extraInt) file->ReadInt32(v);
  file->ReadDouble(extraReal);
  for (int i = 0; i < 4; ++i) file->ReadInt16(extraShort[i]);
  file->ReadInt32(extraInt6);
  // The fifth short is stored after extraInt6, apart from the other four.
  file->ReadInt16(extraShort[4]);
  if (version >= 3) {
    file->ReadString(tags_[0]);
    file->ReadString(tags_[2]);
    file->ReadString(tags_[1]);
    file->ReadString(tags_[3]);
  }
  return true;
}

// Writes the layout that Read expects from version 3 on, with the second and third tag texts
// swapped in the file.
bool CMediaItem::Write(CPlayListFile* file) const {
  if (file == nullptr) return false;
  file->WriteString(name_);
  file->WriteString(path_);
  file->WriteInt64(static_cast<int64_t>(fileSize_));
  file->WriteInt64(static_cast<int64_t>(fileTime_));
  file->WriteInt32(mediaType_);
  file->WriteInt32(format_);
  for (int32_t v : extraInt) file->WriteInt32(v);
  file->WriteDouble(extraReal);
  for (int i = 0; i < 4; ++i) file->WriteInt16(extraShort[i]);
  file->WriteInt32(extraInt6);
  file->WriteInt16(extraShort[4]);
  file->WriteString(tags_[0]);
  file->WriteString(tags_[2]);
  file->WriteString(tags_[1]);
  file->WriteString(tags_[3]);
  return true;
}

}  // namespace kinolet
