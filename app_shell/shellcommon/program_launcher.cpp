/*
 * Starts programs by file path, and finds or messages other programs' windows by title. A launch
 * first checks that the file can be opened, as given and then, if the fallback allows it, in the
 * caller's own folder.
 */
#include "app_shell/shellcommon/program_launcher.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/process.h"
#include "ce/windows.h"

namespace shell {

bool FileReadable(const char16_t* path) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE || !f) return false;
  ce::CloseHandle(f);
  return true;
}

std::u16string OwnFolder() {
  char16_t path[260] = {};
  const ce::DWORD n = ce::GetModuleFileName(nullptr, path, 260);
  // A result of 260 means the path filled the buffer, so at most 259 characters are taken.
  std::u16string folder(path, n < 260 ? n : 259);
  const size_t slash = folder.rfind(u'\\');
  // "\ShellDisk\Shell\WynShell.exe" gives "\ShellDisk\Shell\"; a path without a backslash, or an
  // empty one, gives the root.
  return slash == std::u16string::npos ? std::u16string(u"\\") : folder.substr(0, slash + 1);
}

ce::HANDLE LaunchProgram(const char16_t* path, bool wait, int show, LaunchFallback fallback) {
  if (path == nullptr || *path == u'\0') return nullptr;
  std::u16string file = path;
  if (!FileReadable(file.c_str())) {
    if (fallback == LaunchFallback::None) return nullptr;
    file = OwnFolder() + file;
    if (!FileReadable(file.c_str())) return nullptr;
  }
  ce::SHELLEXECUTEINFO info;
  info.cbSize = 60;
  // Without this flag hProcess is not filled in, and there would be nothing to wait on or return.
  info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
  // Points into file, which must stay unchanged until ShellExecuteEx returns.
  info.lpFile = file.c_str();
  info.nShow = show;
  if (!ce::ShellExecuteEx(&info)) return nullptr;
  // The wait does not close the handle, so the caller has to close it in both cases.
  if (wait && info.hProcess) ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
  return info.hProcess;
}

bool WindowExists(const char16_t* title) { return static_cast<bool>(ce::FindWindow(nullptr, title)); }

// False also when the window exists but the post fails.
bool PostToTitle(const char16_t* title, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::HWND hwnd = ce::FindWindow(nullptr, title);
  if (!hwnd) return false;
  return ce::PostMessage(hwnd, msg, wParam, lParam);
}

}  // namespace shell
