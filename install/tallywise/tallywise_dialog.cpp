/*
 * Shows a full-screen progress window while a worker thread checks the listed files. OnInitDialog
 * places the window and starts the worker, whose CheckList reads the package flag, runs the check,
 * tells a failure and posts kMsgChecked; the handler of that message ends the dialog. Both threads
 * use percent_: DrawProgress stores it and OnPaint reads it to restore the bar. The worker holds a
 * plain pointer to the dialog, so JoinWorker has to run before the object is gone.
 */
#include "install/tallywise/tallywise_dialog.h"

#include <string>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "install/common/install_common.h"
#include "install/tallywise/list_check.h"

namespace tallywise {
namespace {

constexpr ce::UINT kMsgChecked = ce::WM_APP + 0x471;  // the worker's end: end the dialog

std::u16string ProgressText(const std::u16string& path, int percent) {
  std::u16string text = path + u"\n\n";
  for (char c : std::to_string(percent)) text.push_back(static_cast<char16_t>(c));
  return text + u" %";
}

}  // namespace

CTallywiseDlg::CTallywiseDlg() : mfc::CDialog(kIddTallywise) {
  onMessage(kMsgChecked, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    EndDialog(1);
    return 0;
  });
}

CTallywiseDlg::~CTallywiseDlg() { JoinWorker(); }

ce::BOOL CTallywiseDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetAppIcon();
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  // Above the installer's own full-screen window, which stays on top while it waits.
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, w, h, ce::SWP_SHOWWINDOW);
  if (const ce::HWND text = GetDlgItemHandle(kIdcProgressText)) ce::MoveWindow(text, 0, 40, w, 90, ce::TRUE);
  // Started last, so that the window and its text already have their final places when the first
  // progress arrives.
  worker_ = ce::CreateThread(nullptr, 0, &WorkerThread, this, 0, nullptr);
  if (worker_) ce::SetThreadPriority(worker_, ce::THREAD_PRIORITY_NORMAL);
  return ce::TRUE;
}

void CTallywiseDlg::JoinWorker() {
  if (!worker_) return;
  ce::WaitForSingleObject(worker_, ce::INFINITE);
  ce::CloseHandle(worker_);
  // The cleared handle lets JoinWorker be called again without waiting on or closing a dead
  // handle.
  worker_ = ce::HANDLE{};
}

ce::DWORD CTallywiseDlg::WorkerThread(ce::LPVOID self) {
  static_cast<CTallywiseDlg*>(self)->CheckList();
  return 0;
}

void CTallywiseDlg::OnPaint() {
  ce::PAINTSTRUCT ps{};
  ce::BeginPaint(m_hWnd, &ps);  // the face, erased
  ce::EndPaint(m_hWnd, &ps);
  // The bar is drawn straight on the window and is no control, so it is lost with each erase and
  // drawn again here; a negative percent means no bar.
  if (const int percent = percent_.load(); percent >= 0) DrawProgress(percent);
}

void CTallywiseDlg::DrawProgress(int percent) {
  percent_ = percent;
  const ce::HDC dc = ce::GetDC(m_hWnd);
  if (!dc) return;
  // The bar runs from x = 14 to 284, 270 pixels or 2.7 for each percent: 50 gives c = 149, 100
  // gives 284. The frame takes the part right of c, the fill the part left of it.
  const int c = 14 + static_cast<int>(static_cast<float>(percent) * 2.7f);
  ce::Rectangle(dc, c, 148, 284, 168);
  const ce::HBRUSH bar = ce::CreateSolidBrush(ce::RGB(0, 0, 111));
  const ce::RECT filled{14, 148, c, 168};
  ce::FillRect(dc, &filled, bar);
  ce::DeleteObject(bar);
  ce::ReleaseDC(m_hWnd, dc);
}

void CTallywiseDlg::CheckList() {
  // Deployer sets this flag to 0, 1 or 2 before it runs each package's installer, which is how the
  // matching list is found.
  const uint32_t package = install::ReadPlatformFlag(install::kNowInstalledCab);
  CheckEvents events;
  events.noConfiguration = [this] { MessageBox(u"Can't find \\SDMMC\\Deployer.ini!", nullptr, ce::MB_OK); };
  events.progress = [this](const std::u16string& path, int percent) {
    SetDlgItemText(kIdcProgressText, ProgressText(path, percent).c_str());
    DrawProgress(percent);
  };
  events.fileError = [this](const std::u16string& path, uint32_t error) {
    const std::u16string text = path + u"\n" + install::FileErrorText(error);
    MessageBox(text.c_str(), kCaption, ce::MB_OK);
  };
  const std::u16string list = ListPathFor(package, events);
  // Qualified, because the member of the same name would otherwise hide the free function.
  const CheckResult result = tallywise::CheckList(list, events);
  ce::NKDbgPrintfW(u"Tallywise: %s: %d file(s) checked, %s\n", list.empty() ? u"no list" : list.c_str(),
                   static_cast<int>(result.checked), result.ok ? u"passed" : u"CRC check error");
  // A failed check is told; its OK ends the program, so that the installation that waits for
  // it goes on.
  if (!result.ok) MessageBox(u"CRC Check error!", kCaption, ce::MB_OK);
  // Posted, not sent: the worker does not wait for the handler, so it can return and be joined.
  PostMessage(kMsgChecked);
}

}  // namespace tallywise
