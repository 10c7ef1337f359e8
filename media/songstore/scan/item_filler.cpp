/*
 * Tries the ID3 reader first and the WMA reader only if that finds nothing, then replaces each
 * empty text on its own, so a file without tags still gets a title, author and album.
 */
#include "media/songstore/scan/item_filler.h"

#include "media/songstore/tags/asf_reader.h"
#include "media/songstore/tags/id3_reader.h"

namespace songstore {
namespace {

// The name of the folder holding the file; "Unknow" for a storage root.
mfc::CString FolderName(const mfc::CString& path) {
  // "\SDMMC\Rock\a.mp3" gives "Rock", while "\SDMMC\a.mp3" gives the unknown text.
  const mfc::CString folder = path.Left(path.ReverseFind(u'\\') < 0 ? 0 : path.ReverseFind(u'\\'));
  const mfc::CString name = folder.Mid(folder.ReverseFind(u'\\') + 1);
  if (name == u"SDMMC" || name == u"MyFlashDisk") return kUnknownText;
  return name;
}

}  // namespace

bool FillItemFromFile(CFileInfo& item, const mfc::CString& path, uint32_t codePage) {
  item.m_strTitle.Empty();
  item.m_strAlbum.Empty();
  item.m_strAuthor.Empty();
  item.m_strFileName = path.Mid(path.ReverseFind(u'\\') + 1);
  item.m_strFilePath = path;
  mfc::CString title, artist, album;
  bool found = GetId3Tags(title, artist, album, path, codePage);
  if (!found) found = GetWmaTags(title, artist, album, path);
  // Clears anything a failed reader may have left, so that all three fallbacks apply.
  if (!found) title = artist = album = mfc::CString();
  item.m_strTitle = title.IsEmpty() ? item.m_strFileName : title;
  item.m_strAuthor = artist.IsEmpty() ? mfc::CString(kUnknownText) : artist;
  item.m_strAlbum = album.IsEmpty() ? FolderName(path) : album;
  return true;
}

}  // namespace songstore
