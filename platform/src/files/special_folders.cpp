// The shell's special folders. The documents folder is the "My Documents" value of
// HKLM "System\Explorer\Shell Folders" when it names an absolute path, else "\My Documents".
#include <string>

#include "ce/files.h"
#include "ce/registry.h"

namespace ce {
namespace {

std::u16string RegisteredFolder(const char16_t* name) {
  HKEY key{};
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"System\\Explorer\\Shell Folders", 0, 0, &key) != ERROR_SUCCESS) return {};
  char16_t value[MAX_PATH] = {};
  DWORD size = sizeof value - sizeof(char16_t);
  DWORD type = 0;
  const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return {};
  std::u16string folder(value);
  while (folder.size() > 1 && folder.back() == u'\\') folder.pop_back();
  return !folder.empty() && folder[0] == u'\\' ? folder : std::u16string();
}

}  // namespace

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
  if (path == nullptr || folder != CSIDL_PERSONAL) return FALSE;
  std::u16string found = RegisteredFolder(u"My Documents");
  if (found.empty()) found = u"\\My Documents";
  if (found.size() >= MAX_PATH) return FALSE;
  if (create != FALSE && GetFileAttributes(found.c_str()) == INVALID_FILE_ATTRIBUTES &&
      CreateDirectory(found.c_str(), nullptr) == FALSE) {
    return FALSE;
  }
  found.copy(path, found.size());
  path[found.size()] = u'\0';
  return TRUE;
}

}  // namespace ce
