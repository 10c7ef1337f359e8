// CFileInfo: one music item, the record that the database fills and the player copies.
#pragma once

#include <cstdint>

#include "mfc/cstring.h"

namespace songstore {

inline constexpr int kFieldCount = 5;

class CFileInfo {
 public:
  int32_t m_iUniqueId = 0;
  uint8_t m_byStorage = 0;  // 0 internal flash, 1 storage card
  mfc::CString m_strFileName;
  mfc::CString m_strFilePath;
  mfc::CString m_strTitle;
  mfc::CString m_strAlbum;
  mfc::CString m_strAuthor;

  // Field 0..4 in database order: file name, path, title, album, author.
  mfc::CString& Field(int number);
  const mfc::CString& Field(int number) const;
  // Copies the five strings only.
  void CopyStrings(const CFileInfo& from);
};

}  // namespace songstore
