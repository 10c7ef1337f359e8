/*
 * Maps a field number to one of an item's five strings so that loops can read and copy them; a
 * number outside 0..3 gives m_strAuthor.
 */
#include "media/songstore/library/file_info.h"

namespace songstore {

mfc::CString& CFileInfo::Field(int number) {
  switch (number) {
    case 0:
      return m_strFileName;
    case 1:
      return m_strFilePath;
    case 2:
      return m_strTitle;
    case 3:
      return m_strAlbum;
    default:
      return m_strAuthor;
  }
}

const mfc::CString& CFileInfo::Field(int number) const { return const_cast<CFileInfo*>(this)->Field(number); }

void CFileInfo::CopyStrings(const CFileInfo& from) {
  for (int i = 0; i < kFieldCount; ++i) Field(i) = from.Field(i);
}

}  // namespace songstore
