#include "app_shell/lumapilib/boxes/confirm_dlg.h"

#include <algorithm>

#include "app_shell/lumapilib/boxes/message_fit.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/lumapilib/lumapi_resources.h"

namespace {

constexpr ce::COLORREF kWhite = ce::RGB(255, 255, 255);
constexpr ce::COLORREF kBackgroundKey = ce::RGB(254, 0, 254);
// The corners of the three buttons' pictures (one picture pair serves them all).
constexpr ce::COLORREF kButtonKey = ce::RGB(255, 0, 255);
constexpr ce::DWORD kDefaultCharset = 1;
constexpr ce::UINT_PTR kTimeoutTimer = 1;
constexpr ce::UINT kCentred = 5;  // centred both ways

// message: where a short text goes; room: the inside of the box, where a long one may grow
// (above the buttons when there are any).
struct Layout {
  ce::RECT message, room, yes, no, ok;
  int32_t textHeight;
};
constexpr Layout kLayout480 = {{100, 102, 380, 170}, {72, 76, 408, 232},   {66, 183, 223, 234},
                               {256, 183, 413, 234}, {168, 182, 325, 237}, 18};
constexpr Layout kLayout320 = {{52, 86, 268, 170},   {20, 46, 300, 222},  {23, 173, 155, 216},
                               {162, 173, 294, 216}, {99, 173, 231, 216}, 16};
constexpr int32_t kAboveButtons = 4;
constexpr ce::UINT kMessageFormat = ce::DT_CENTER | ce::DT_WORDBREAK | ce::DT_EDITCONTROL;

}  // namespace

CConfirmDlg::CConfirmDlg(int32_t mode, int32_t timeoutSeconds)
    : mfc::CDialog(IDD_CONFIRM_BOX), m_mode(mode), m_timeout(timeoutSeconds) {}

void CConfirmDlg::SetUpButton(CImageButton& button, int pair, ce::COLORREF key, const char16_t* caption,
                              const ce::RECT& rect, ce::UINT wParam) {
  const ce::HBITMAP normal = m_buttonPictures[pair * 2];
  const ce::HBITMAP pressed = m_buttonPictures[pair * 2 + 1];
  button.SetParentWindow(this);
  button.SetTransparentColor(key);
  button.SetBitmaps(normal, pressed, pressed, pressed, 0, 0);
  const mfc::CString text = Lum_Strings().GetString(caption, -1);
  button.SetCaption(text.GetString(), kWhite, kWhite, &rect, kCentred, false, 0);
  button.SetPos(rect);
  button.SetClickEvent(WM_AP_DIALOG_KEY, wParam, 5);
  button.SetButtonPaintType(BTN_PAINT_TRANSPARENT);
}

ce::BOOL CConfirmDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetWindowText(u"WynConfirmBox");
  const int width = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int height = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, width, height, ce::SWP_SHOWWINDOW);
  const bool wide = width == 480;
  m_background.LoadBitmap(wide ? IDB_BOX_BACK_480 : IDB_BOX_BACK_320);
  const bool model141 = LumRegistryGetFlag(u"Project_Define") == 141;
  const ce::UINT normal =
      wide ? (model141 ? IDB_BUTTON_480_141 : IDB_BUTTON_480) : (model141 ? IDB_BUTTON_320_141 : IDB_BUTTON_320);
  const ce::UINT pressed = wide ? (model141 ? IDB_BUTTON_480_141_DOWN : IDB_BUTTON_480_DOWN)
                                : (model141 ? IDB_BUTTON_320_141_DOWN : IDB_BUTTON_320_DOWN);
  for (int pair = 0; pair < 3; ++pair) {
    m_buttonPictures[pair * 2].LoadBitmap(normal);
    m_buttonPictures[pair * 2 + 1].LoadBitmap(pressed);
  }
  const Layout& layout = wide ? kLayout480 : kLayout320;
  m_messageRect = layout.message;
  m_messageRoom = layout.room;
  if (m_mode == 0 || m_mode == 1) {
    const ce::LONG buttons = m_mode == 0 ? layout.yes.top : layout.ok.top;
    m_messageRoom.bottom = std::min<ce::LONG>(m_messageRoom.bottom, buttons - kAboveButtons);
  }
  m_yesRect = layout.yes;
  m_noRect = layout.no;
  m_okRect = layout.ok;
  m_textHeight = layout.textHeight;
  if (m_mode == 0) {
    SetUpButton(m_buttons[0], 0, kButtonKey, u"IDS_YES", m_yesRect, 0);
    SetUpButton(m_buttons[1], 1, kButtonKey, u"IDS_NO", m_noRect, 1);
  } else if (m_mode == 1) {
    SetUpButton(m_buttons[2], 2, kButtonKey, u"IDS_OK", m_okRect, 2);
  }
  if (m_timeout != 0) SetTimer(kTimeoutTimer, static_cast<ce::UINT>(m_timeout) * 1000u);
  return ce::TRUE;
}

ce::HBRUSH CConfirmDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd*, ce::UINT) {
  LumDrawTransparent(0, 0, *dc, m_background, kBackgroundKey);
  const ce::HFONT font = ce::CreateFont(m_textHeight, 0, 0, 0, ce::FW_BOLD, 0, 0, 0, kDefaultCharset, 0, 0,
                                        ce::CLEARTYPE_QUALITY, 0, u"Tahoma");
  const ce::HGDIOBJ old = ce::SelectObject(*dc, font);
  ce::SetBkMode(*dc, ce::TRANSPARENT);
  ce::SetTextColor(*dc, kWhite);
  // A long message (a file's path) takes more of the box; the file's own name is always whole.
  lumbox::FittedMessage fitted =
      lumbox::FitMessage(*dc, std::u16string(m_message.GetString()), m_messageRect, m_messageRoom, kMessageFormat);
  ce::DrawText(*dc, fitted.text.c_str(), static_cast<int>(fitted.text.size()), &fitted.area, kMessageFormat);
  ce::SelectObject(*dc, old);
  ce::DeleteObject(font);
  if (m_mode == 0) {
    m_buttons[0].Update();
    m_buttons[1].Update();
  } else if (m_mode == 1) {
    m_buttons[2].Update();
  }
  return ce::HBRUSH{ce::GetStockObject(ce::NULL_BRUSH)};
}

ce::LRESULT CConfirmDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_MOUSEMOVE:
    case ce::WM_LBUTTONDOWN:
    case ce::WM_LBUTTONUP: {
      const int x = static_cast<int16_t>(lParam & 0xFFFF);
      const int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      if (m_mode == 0) {
        m_buttons[0].OnMouseEvent(msg, x, y);
        m_buttons[1].OnMouseEvent(msg, x, y);
      } else if (m_mode == 1) {
        m_buttons[2].OnMouseEvent(msg, x, y);
      }
      break;
    }
    case WM_AP_DIALOG_KEY:
      if (wParam == 0 || wParam == 2) EndDialog(ce::IDYES);
      if (wParam == 1) EndDialog(ce::IDNO);
      return 0;
    case WM_AP_CLOSE_APP:
      EndDialog(ce::IDCANCEL);
      return 0;
    case ce::WM_TIMER:
      if (wParam == kTimeoutTimer) {
        KillTimer(kTimeoutTimer);
        EndDialog(ce::IDCANCEL);
        return 0;
      }
      break;
    default:
      break;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}
