#include "app_shell/lumapilib/boxes/alert_dlg.h"

#include "app_shell/lumapilib/boxes/image_button.h"
#include "app_shell/lumapilib/lumapi_resources.h"
#include "ce/kernel.h"

namespace {
constexpr ce::COLORREF kGreyFill = ce::RGB(240, 240, 240);
constexpr ce::COLORREF kWhite = ce::RGB(255, 255, 255);
constexpr ce::DWORD kDefaultCharset = 1;
}  // namespace

CAlertDlg::CAlertDlg() : mfc::CDialog(IDD_ALERT_BOX) {}

void CAlertDlg::SetMessageString(const char16_t* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_message = text;
}

mfc::CString CAlertDlg::Message() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_message;
}

ce::LRESULT CAlertDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Neither keys nor OK and Cancel close the box.
  if (msg == ce::WM_KEYDOWN) return 0;
  if (msg == ce::WM_COMMAND && (wParam == 1 || wParam == 2)) return 0;
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

ce::BOOL CAlertDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetWindowText(u"WynMsgBox");
  const int width = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int height = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, width, height, ce::SWP_SHOWWINDOW);
  if (width == 480) {
    m_background.LoadBitmap(IDB_BOX_BACK_480);
    m_textHeight = 18;
  } else {
    m_background.LoadBitmap(IDB_BOX_BACK_320);
    m_textHeight = 16;
  }
  return ce::TRUE;
}

ce::HBRUSH CAlertDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd*, ce::UINT) {
  const int width = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int height = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  if (m_background.GetSafeHandle()) {
    LumSwapFrame(0, 0, width, height, *dc, m_background);
    ce::NKDbgPrintfW(u"Shell>>AlertDlg LumSwapFrame...\r\n");
  } else {
    // The light grey ORed onto what the screen shows.
    const ce::HDC memory = ce::CreateCompatibleDC(*dc);
    const ce::HBITMAP fill = ce::CreateCompatibleBitmap(*dc, width, height);
    const ce::HGDIOBJ old = ce::SelectObject(memory, fill);
    const ce::HBRUSH brush = ce::CreateSolidBrush(kGreyFill);
    const ce::RECT all{0, 0, width, height};
    ce::FillRect(memory, &all, brush);
    ce::BitBlt(*dc, 0, 0, width, height, memory, 0, 0, ce::SRCPAINT);
    ce::SelectObject(memory, old);
    ce::DeleteObject(brush);
    ce::DeleteObject(fill);
    ce::DeleteDC(memory);
    ce::NKDbgPrintfW(u"Shell>>AlertDlg SolidBgn...\r\n");
  }
  return ce::HBRUSH{ce::GetStockObject(ce::NULL_BRUSH)};
}

void CAlertDlg::OnPaint() {
  mfc::CPaintDC dc(this);
  ce::NKDbgPrintfW(u"Shell>>AlertDlg PaintInformation...Enter\r\n");
  const ce::HFONT font = ce::CreateFont(m_textHeight, 0, 0, 0, ce::FW_BOLD, 0, 0, 0, kDefaultCharset, 0, 0,
                                        ce::CLEARTYPE_QUALITY, 0, u"Tahoma");
  const ce::HGDIOBJ old = ce::SelectObject(dc, font);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, kWhite);
  const int width = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int height = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  ce::RECT area{50, 50, width - 50, height - 50};
  const mfc::CString text = Message();
  ce::DrawText(dc, text.GetString(), -1, &area, ce::DT_CENTER | ce::DT_WORDBREAK | ce::DT_EDITCONTROL);
  ce::SelectObject(dc, old);
  ce::DeleteObject(font);
  ce::NKDbgPrintfW(u"Shell>>AlertDlg PaintInformation...Leave\r\n");
}
