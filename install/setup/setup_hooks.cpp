/*
 * Runs the package checker after an installation and holds the installer until the checker ends.
 * Install_Exit probes the checker with Readable, starts it and waits on its process; a missing or
 * unstartable checker is only logged, and the hook still returns 0. The remaining hooks do no
 * checking, and Setup_Install registers all four as the library's exports.
 */
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/windows.h"
#include "ce/sim/catalogue.h"
#include "install/setup/setup.h"

namespace {

constexpr const char16_t* kChecker = u"\\SDMMC\\Tallywise.exe";

bool Readable(const char16_t* path) {
  const ce::HANDLE f =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return false;
  ce::CloseHandle(f);
  return true;
}

ce::BOOL SetupEntry(ce::HINSTANCE, ce::DWORD, ce::LPVOID) { return ce::TRUE; }

}  // namespace

ce::DWORD Install_Init(ce::HWND, ce::BOOL, ce::BOOL, ce::LPCWSTR folder) {
  ce::NKDbgPrintfW(u"Setup: install into %s\n", folder != nullptr ? folder : u"");
  return 0;
}

ce::DWORD Install_Exit(ce::HWND, ce::LPCWSTR, ce::WORD, ce::WORD, ce::WORD, ce::WORD, ce::WORD) {
  if (!Readable(kChecker)) {
    ce::NKDbgPrintfW(u"Setup: no checker at %s\n", kChecker);
    return 0;
  }
  ce::NKDbgPrintfW(u"Setup: running %s\n", kChecker);
  ce::SHELLEXECUTEINFO info{};
  // Without this flag hProcess stays empty, and there would be no process to wait on or close.
  info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = kChecker;
  info.nShow = ce::SW_SHOW;
  if (ce::ShellExecuteEx(&info) && info.hProcess) {
    // The wait has no time limit, so the installer stays inside this hook until the checker's
    // process is over.
    ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
    ce::CloseHandle(info.hProcess);
    ce::NKDbgPrintfW(u"Setup: the check has ended\n");
  } else {
    ce::NKDbgPrintfW(u"Setup: cannot start %s\n", kChecker);
  }
  return 0;
}

ce::DWORD Uninstall_Init(ce::HWND, ce::LPCWSTR) { return 0; }
ce::DWORD Uninstall_Exit(ce::HWND) { return 0; }

bool Setup_Install(ce::sim::Device& device, std::u16string_view libraryPath) {
  ce::sim::ModuleSpec spec{
      "Setup.dll",
      &SetupEntry,
      {CE_EXPORT(Install_Init), CE_EXPORT(Install_Exit), CE_EXPORT(Uninstall_Init), CE_EXPORT(Uninstall_Exit)}};
  return ce::sim::InstallModule(device, libraryPath, std::move(spec));
}
