#include "install/deployer/deployer_dialog.h"

#include <algorithm>

#include "app_shell/shellcommon/program_launcher.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/keyboard.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/storage.h"
#include "ce/windows.h"
#include "install/common/install_common.h"
#include "install/common/delete_tree.h"
#include "install/common/kept_shell.h"

namespace deployer {
namespace {

constexpr uint32_t kPackageChunkBytes = 40000;
constexpr int kStatusBorder = 1;         // the status line's frame
constexpr int kStatusMargin = 3;         // a framed static's text keeps this far from its sides
constexpr int kStatusHeight = 40;        // one line of the dialog's font, framed
constexpr int kSmallestTextHeight = 12;  // the status line's text gets no smaller (pixels)

// Programs closed before a shell installation, in this order.
constexpr const char16_t* kProgramTitles[] = {u"Music",         u"Photo",     u"WynSettings",    u"WynMsgBox",
                                              u"BackupContact", u"Contacts",  u"Bluetooth Menu", u"Bluetooth Callbar",
                                              u"Vexaro_DTV",    u"Startdeck", u"Warden",         u"CursorDialog"};

std::u16string Replace(std::u16string format, const std::u16string& value) {
  const size_t at = format.find(u"%s");
  if (at != std::u16string::npos) format.replace(at, 2, value);
  return format;
}

std::u16string Number(uint32_t v) {
  std::u16string out;
  for (char c : std::to_string(v)) out.push_back(static_cast<char16_t>(c));
  return out;
}

bool Exists(const std::u16string& path) { return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES; }

void DeleteNormal(const std::u16string& path) {
  ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL);
  ce::DeleteFile(path.c_str());
}

}  // namespace

CDeployerDlg::CDeployerDlg() : mfc::CDialog(kIddDeployer) {}

ce::BOOL CDeployerDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetAppIcon();
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, w, h, ce::SWP_SHOWWINDOW);
  folder_ = shell::OwnFolder();
  config_ = ReadDeployerConfig(folder_);
  sku_ = QuerySku();
  const size_t second = sku_ == 2 ? 2 : 1;
  SetStatus(u"Install SKU" + Number(sku_) + u" : " + config_.cabPath[0] + u", " + config_.cabPath[second]);
  SetTimer(kTimerStart, 1000);
  return ce::TRUE;
}

void CDeployerDlg::OnDestroy() {
  mfc::CDialog::OnDestroy();
  if (statusFont_) ce::DeleteObject(statusFont_);
  statusFont_ = ce::HFONT{};
  ce::DeleteFile(u"\\Windows\\CaliString.txt");
}

void CDeployerDlg::SetStatus(const std::u16string& text) {
  if (const ce::HWND status = GetDlgItemHandle(kIdcStatus)) {
    // Across the top of the screen, one line of the dialog's font high: a message box centred on
    // the small screen (320x240) leaves just that room above it. A text wider than the screen
    // wraps; when its lines do not fit that height it takes the largest smaller size of the font
    // whose lines do, and only below the smallest size does the line grow, so that no text is
    // ever cut. Sized before the text comes, so the text is drawn once, at the size it keeps.
    // The handler that calls this does not return until the installation is over: what the
    // control leaves uncovered is repainted here, not at the next message loop.
    const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
    if (!dialogFont_) dialogFont_ = ce::HFONT{static_cast<uint32_t>(ce::SendMessage(status, ce::WM_GETFONT, 0, 0))};
    ce::LOGFONT face{};
    if (dialogFont_) ce::GetObject(dialogFont_, sizeof face, &face);
    const ce::HDC dc = ce::GetDC(status);
    const auto linesHeight = [&](ce::HGDIOBJ font) {
      ce::RECT need{0, 0, w - 2 * kStatusMargin, 0};
      const ce::HGDIOBJ old = font ? ce::SelectObject(dc, font) : ce::HGDIOBJ{};
      ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &need,
                   ce::DT_CALCRECT | ce::DT_WORDBREAK | ce::DT_CENTER);
      if (old) ce::SelectObject(dc, old);
      return need.bottom - need.top + 2 * kStatusBorder;
    };
    ce::HFONT chosen = dialogFont_;
    int height = linesHeight(chosen);
    for (int size = std::abs(face.lfHeight) - 1; height > kStatusHeight && dialogFont_ && size >= kSmallestTextHeight;
         --size) {
      ce::LOGFONT smaller = face;
      smaller.lfHeight = face.lfHeight < 0 ? -size : size;
      const ce::HFONT font = ce::CreateFontIndirect(&smaller);
      if (!font) break;
      const int needed = linesHeight(font);
      if (chosen != dialogFont_) ce::DeleteObject(chosen);
      chosen = font;
      height = needed;
    }
    ce::ReleaseDC(status, dc);
    ce::SendMessage(status, ce::WM_SETFONT, static_cast<ce::WPARAM>(chosen.value), ce::FALSE);
    if (statusFont_) ce::DeleteObject(statusFont_);
    statusFont_ = chosen != dialogFont_ ? chosen : ce::HFONT{};
    ce::MoveWindow(status, 0, 0, w, std::max(kStatusHeight, height), ce::TRUE);
    ce::UpdateWindow(m_hWnd);
  }
  SetDlgItemText(kIdcStatus, text.c_str());
  if (const ce::HWND status = GetDlgItemHandle(kIdcStatus)) ce::UpdateWindow(status);
  ce::NKDbgPrintfW(u"Deployer: %s\n", text.c_str());
}

uint32_t CDeployerDlg::QuerySku() {
  uint32_t answer[8] = {};
  ce::DWORD got = 0;
  if (!ce::KernelIoControl(kIoctlHardwareSku, nullptr, 0, answer, sizeof answer, &got)) return 1;
  return answer[0] == 2 ? 2 : 1;
}

void CDeployerDlg::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerStart) return;
  KillTimer(kTimerStart);
  if (config_.cabPath[0].empty()) {
    MessageBox(u"No Cab file is assigned. Please, check Deployer.ini", kCaption, ce::MB_OK);
  } else if (!Exists(config_.cabPath[0])) {
    MessageBox(u"Cab file does not exist.", kCaption, ce::MB_OK);
  } else if (!CheckEveryPackage()) {
    // A damaged package: nothing is deleted or installed, and the device does not restart.
  } else if (!Exists(shellProgram_) || install::InstallationUnderWay()) {
    // No shell, or one half installed beside the shell kept aside: the installation (again).
    InstallAll();
  } else if (MessageBox(u"INSTALL NOW?", kCaption, ce::MB_YESNO) == ce::IDYES) {
    install::WritePlatformFlag(install::kAcceptInstall, 1);
    CloseShell();
    WaitShellDiskGone();
    Restart();
  }
  EndDialog(ce::IDOK);
}

bool CDeployerDlg::CheckPackageCrc(size_t package) {
  if (config_.crc[package] == 0) return true;
  const auto crc = install::FileCrc16(config_.cabPath[package], kPackageChunkBytes);
  return crc && *crc == (config_.crc[package] & 0xFFFF);
}

// Every package this SKU installs, checked before anything is deleted; the first failure is
// shown with the package's name.
bool CDeployerDlg::CheckEveryPackage() {
  constexpr const char16_t* kFailed[] = {u"Shell CRC check of Cab file FAIL!!", u"DTV CRC check of Cab file FAIL!!",
                                         u"Video Player CRC check of Cab file FAIL!!"};
  for (size_t package = 0; package < 3; ++package) {
    if (package == 1 && sku_ != 1) continue;
    const std::u16string& cab = config_.cabPath[package];
    SetStatus(Replace(u"Checking %s CRC. Please Wait ...", cab));
    if (!CheckPackageCrc(package)) {
      SetStatus(Replace(u"%s CRC checks FAIL", cab));
      if (package == 0) install::WritePlatformFlag(install::kAcceptInstall, 0);
      MessageBox(kFailed[package], kCaption, ce::MB_OK);
      return false;
    }
    SetStatus(Replace(u"%s CRC checks OK", cab));
  }
  return true;
}

void CDeployerDlg::InstallAll() {
  install::WritePlatformFlag(install::kNowInstalledCab, 0);
  InstallShellPackage();
  if (sku_ == 1) {
    install::WritePlatformFlag(install::kNowInstalledCab, 1);
    InstallOtherPackage(1);
  }
  install::WritePlatformFlag(install::kNowInstalledCab, 2);
  InstallOtherPackage(2);
  // Every package is in: what the person keeps in the video player's folder goes into the new
  // one, and only then is the shell kept aside no longer needed.
  if (config_.nonShell == 0) {
    install::CopyKeptPlayerFiles();
    install::DropKeptShell();
  }
  WriteDummy();
  ce::Sleep(500);
  Restart();
  WaitShellDiskGone();
}

void CDeployerDlg::RunInstaller(const std::u16string& cab) {
  const ce::DWORD attributes = ce::GetFileAttributes(cab.c_str());
  if (attributes != ce::INVALID_FILE_ATTRIBUTES) {
    ce::SetFileAttributes(cab.c_str(), (attributes & ~ce::FILE_ATTRIBUTE_NORMAL) | ce::FILE_ATTRIBUTE_READONLY);
  }
  const std::u16string parameters = u"/noaskdest /nodelete /nouninstall " + cab;
  ce::SHELLEXECUTEINFO info{};
  info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\Windows\\Wceload.exe";
  info.lpParameters = parameters.c_str();
  info.nShow = ce::SW_HIDE;
  if (!ce::ShellExecuteEx(&info) || !info.hProcess) return;
  ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
  ce::CloseHandle(info.hProcess);
}

// The packages were checked before anything was deleted (CheckEveryPackage).
void CDeployerDlg::InstallShellPackage() {
  const std::u16string& cab = config_.cabPath[0];
  CleanForInstall();
  SetStatus(u"");
  RunInstaller(cab);
  if (config_.nonShell != 0) {
    MessageBox(u"INSTALL FINISH", kCaption, ce::MB_OK);
  } else if (folder_ == u"\\ShellDisk\\") {
    for (const char16_t* name : {u"AUTORUN.INF", u"Setup.dll", u"Deployer.ini"}) DeleteNormal(folder_ + name);
    DeleteNormal(cab);
  }
  FlushBeforeRestart();
}

void CDeployerDlg::InstallOtherPackage(size_t package) {
  const std::u16string& cab = config_.cabPath[package];
  SetStatus(u"");
  if (!cab.empty()) RunInstaller(cab);
}

void CDeployerDlg::CleanForInstall() {
  if (config_.nonShell != 0) return;
  if (config_.formatPart01 != 0) {
    const ce::HANDLE store = ce::OpenStore(u"\\StoreMgr\\FlashDr");
    if (store && store != ce::INVALID_HANDLE_VALUE) {
      const ce::HANDLE part = ce::OpenPartition(store, u"Part01");
      if (part && part != ce::INVALID_HANDLE_VALUE) {
        ce::PARTINFO info{};
        info.cbSize = sizeof info;
        if (ce::GetPartitionInfo(part, &info) && ce::DismountPartition(part)) {
          ce::FormatPartitionEx(part, 0, ce::FALSE);
          ce::MountPartition(part);
        }
        ce::CloseHandle(part);
      }
      ce::CloseHandle(store);
    }
  }
  for (const char16_t* title : kProgramTitles) {
    for (ce::DWORD waited = 0; waited < kWindowCloseLimitMs; waited += 20) {
      const ce::HWND w = ce::FindWindow(nullptr, title);
      if (!w) break;
      ce::PostMessage(w, ce::WM_CLOSE, 0, 0);
      ce::Sleep(20);
    }
  }
  // The old shell is kept aside, whole, until the new one is (a start in between brings it back).
  if (!install::KeepShellAside(sku_ == 1)) {
    install::DeleteTree(install::kShellFolder);
    if (sku_ == 1) install::DeleteTree(install::kDtvFolder);
  }
  ce::DeleteFile(u"\\MyFlashDisk\\_MusicCheck.dc");
  ce::DeleteFile(u"\\MyFlashDisk\\_Music.db");
}

void CDeployerDlg::CloseShell() {
  if (config_.nonShell != 0) return;
  const ce::HWND first[3] = {ce::FindWindow(nullptr, u"Igniter"), ce::FindWindow(nullptr, u"Warden"),
                             ce::FindWindow(nullptr, u"Startdeck")};
  auto closeTwice = [](ce::HWND w, const char16_t* title) {
    if (!w) return;
    ce::PostMessage(w, ce::WM_CLOSE, 0, 0);
    ce::Sleep(300);
    if (const ce::HWND again = ce::FindWindow(nullptr, title)) ce::PostMessage(again, ce::WM_CLOSE, 0, 0);
  };
  closeTwice(first[0], u"Igniter");
  closeTwice(first[1], u"Warden");
  closeTwice(first[2], u"Startdeck");
  closeTwice(ce::FindWindow(nullptr, u"WynShell"), u"WynShell");
  // A crashed program's error box: closed, then answered from the keyboard.
  for (int i = 0; i < 5; ++i) {
    const ce::HWND box = ce::FindWindow(nullptr, u"Fatal Application Error");
    if (!box) break;
    ce::SendMessage(box, ce::WM_CLOSE, 0, 0);
    ce::keybd_event(ce::VK_ESCAPE, 0, ce::KEYEVENTF_SILENT, 0);
    ce::Sleep(50);
    ce::keybd_event(ce::VK_RETURN, 0, ce::KEYEVENTF_SILENT, 0);
    ce::PostMessage(box, ce::WM_CLOSE, 0, 0);
    ce::Sleep(600);
  }
  for (ce::DWORD waited = 0; waited < kWindowCloseLimitMs && ce::FindWindow(nullptr, u"WynShell") &&
                             ce::FindWindow(nullptr, u"Fatal Application Error");
       waited += 500) {
    ce::Sleep(500);
  }
  // The shell program is set aside, so that the next start installs from the card while a start
  // without the card still finds it (see kept_shell.h).
  if (install::KeepShellProgramAside()) {
    WriteDummy();
    ce::Sleep(500);
  } else {
    const std::u16string text = u"Delete WynShell.exe Last Error code: " + Number(ce::GetLastError());
    MessageBox(text.c_str(), nullptr, ce::MB_OK);
  }
}

void CDeployerDlg::WriteDummy() {
  const ce::HANDLE f = ce::CreateFile(u"\\ShellDisk\\Shell\\Dummy.txt", ce::GENERIC_WRITE, 0, nullptr,
                                      ce::CREATE_ALWAYS, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f && f != ce::INVALID_HANDLE_VALUE) {
    ce::FlushFileBuffers(f);
    ce::CloseHandle(f);
  }
}

void CDeployerDlg::WaitShellDiskGone() {
  // The store of the shell disk; a removable store of that name is the storage card
  // Deployer runs from, which stays.
  const ce::HANDLE store = ce::OpenStore(u"\\StoreMgr\\DSK1:");
  if (store && store != ce::INVALID_HANDLE_VALUE) {
    ce::STOREINFO info{};
    info.cbSize = sizeof info;
    if (ce::GetStoreInfo(store, &info) && (info.dwDeviceFlags & 1u) == 0) ce::DismountStore(store);
    ce::CloseHandle(store);
  }
  for (int i = 0; i < 10 && Exists(shellDisk_); ++i) ce::Sleep(100);
}

void CDeployerDlg::FlushBeforeRestart() { ce::RegFlushKey(ce::HKEY_LOCAL_MACHINE); }

void CDeployerDlg::Restart() {
  FlushBeforeRestart();
  uint32_t one = 1;
  ce::KernelIoControl(kIoctlRestart, &one, sizeof one, nullptr, 0, nullptr);
  ce::RegFlushKey(ce::HKEY_LOCAL_MACHINE);
}

}  // namespace deployer
