/*
 * Derives the program's folders from the running module's path and picks the skin folder by screen
 * width and by what exists on disk.
 */
#include "media/kinolet/services/app_path.h"

#include "ce/files.h"
#include "ce/loader.h"
#include "ce/windows.h"

namespace kinolet {

std::u16string CAppPath::GetAppDir() {
  char16_t buffer[ce::MAX_PATH + 1] = {};
  const ce::DWORD n = ce::GetModuleFileName(ce::HMODULE{}, buffer, ce::MAX_PATH);
  // Built from the returned length, so a failed call (0) gives an empty path and then an empty
  // folder.
  std::u16string path(buffer, n);
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string CAppPath::GetSkinDir() {
  const std::u16string skin = GetAppDir() + u"\\Skin";
  // A screen other than 480 wide takes the 320x240 skin when the device has one.
  if (ce::GetSystemMetrics(ce::SM_CXSCREEN) != 480) {
    const std::u16string small = skin + u"\\320X240";
    // The failure value has all bits set and would pass the directory test, so it is ruled out
    // first.
    const ce::DWORD attributes = ce::GetFileAttributes(small.c_str());
    if (attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0) return small;
  }
  return skin;
}

std::u16string CAppPath::GetDocumentsDir() {
  char16_t buffer[ce::MAX_PATH] = {};
  if (ce::SHGetSpecialFolderPath(ce::HWND{}, buffer, ce::CSIDL_PERSONAL, ce::TRUE) == ce::FALSE) return {};
  return buffer;
}

}  // namespace kinolet
