#include "media/kinolet/services/app_path.h"

#include "ce/files.h"
#include "ce/loader.h"

namespace kinolet {

std::u16string CAppPath::GetAppDir() {
  char16_t buffer[ce::MAX_PATH + 1] = {};
  const ce::DWORD n = ce::GetModuleFileName(ce::HMODULE{}, buffer, ce::MAX_PATH);
  std::u16string path(buffer, n);
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string CAppPath::GetSkinDir() { return GetAppDir() + u"\\Skin"; }

std::u16string CAppPath::GetDocumentsDir() {
  char16_t buffer[ce::MAX_PATH] = {};
  if (ce::SHGetSpecialFolderPath(ce::HWND{}, buffer, ce::CSIDL_PERSONAL, ce::TRUE) == ce::FALSE) return {};
  return buffer;
}

}  // namespace kinolet
