// The folder of a module, where the shell keeps the files beside its programs.
#include "app_shell/lumapilib/lumapi.h"
#include "ce/loader.h"

mfc::CString& LumCurrentDir(mfc::CString& out, ce::HMODULE module) {
  ce::WCHAR path[ce::MAX_PATH] = {};
  const ce::DWORD n = ce::GetModuleFileName(module, path, ce::MAX_PATH);
  std::u16string_view name(path, n);
  const size_t slash = name.find_last_of(u'\\');
  out = slash == std::u16string_view::npos ? std::u16string_view() : name.substr(0, slash + 1);
  return out;
}
