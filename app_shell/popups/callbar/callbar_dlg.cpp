/*
 * Runs the pad's window between its buttons and the phone program. WindowProc passes messages to
 * the buttons, whose events come back through OnControlEvent and are matched in table_ to a
 * handler; the handlers send requests to the phone window, which a timer looks up by title. In the
 * other direction, OnPadCommand shows, shrinks or closes the pad. A second timer uses touched_ and
 * lastPen_ to free a button whose press slid off the pad.
 */
#include "app_shell/popups/callbar/callbar_dlg.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/gdi.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace callbar {
namespace {
constexpr ce::DWORD kExtStyleNoAnimation = 0x04000000;

// Opens the key or creates it when it is absent. If that fails, the stored value stays as it was
// and the caller is not told.
void WritePhoneMute(ce::DWORD value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  ce::RegSetValueEx(key, u"PhoneMute", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  ce::RegCloseKey(key);
}

// The pad's place; on a screen too narrow for it, at the right edge, so both buttons show.
ce::RECT PadRect() {
  ce::RECT r = shell::kCallbarPadRect;
  const int screenWidth = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  // A pad from 285 to 401 on a 320-pixel screen is 81 too far right, so it becomes 204 to 320 and
  // keeps its width of 116. The left edge must move first, while r.right still holds the old
  // value.
  if (screenWidth > 0 && r.right > screenWidth) {
    r.left -= r.right - screenWidth;
    r.right = screenWidth;
  }
  return r;
}

// The edges themselves count as outside.
bool InsidePad(ce::POINT p) {
  const ce::RECT pad = PadRect();
  return p.x > pad.left && p.x < pad.right && p.y > pad.top && p.y < pad.bottom;
}
}  // namespace

CCallbarDlg::CCallbarDlg() : mfc::CDialog(kIddCallbar) {
  hangUp_.Create(this, this, kIdHangUp, u"BTN_MINI_HANG_UP");
  mute_.Create(this, this, kIdMute, u"BTN_MINI_MUTE");
  unmute_.Create(this, this, kIdUnmute, u"BTN_MINI_UNMUTE");
  // Only hang-up is shown from the start; a show command that carries the mute state picks one of
  // the other two.
  hangUp_.SetVisible(true, false);
  // The pad's own panel around its buttons: nothing of the screen it was shown over stays in it.
  SetBackgroundImg(u"BGND_CALLBAR");
  onMessage(shell::WM_AP_CALLBAR_COMMAND, [this](ce::WPARAM w, ce::LPARAM l) {
    OnPadCommand(w, l);
    return ce::LRESULT{0};
  });
}

ce::BOOL CCallbarDlg::OnInitDialog() {
  ce::SetWindowLong(m_hWnd, ce::GWL_EXSTYLE, static_cast<ce::LONG>(kExtStyleNoAnimation));
  SetAppIcon();
  // A size of zero hides the pad while its window stays alive, so it can still be found by title
  // and receive commands.
  SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, 0);
  SetWindowText(shell::kTitleCallbar);
  AddEntry(kIdHangUp, LUMCTL_EVENT_CLICKED, &CCallbarDlg::HangUp);
  AddEntry(kIdHangUp, LUMCTL_EVENT_PRESSED, &CCallbarDlg::Touch);
  AddEntry(kIdHangUp, LUMCTL_EVENT_MOVEOVER, &CCallbarDlg::Touch);
  // The mute button is the one shown while muted, so a click on it unmutes; the pair below is
  // crossed in the same way.
  AddEntry(kIdMute, LUMCTL_EVENT_CLICKED, &CCallbarDlg::Unmute);
  AddEntry(kIdMute, LUMCTL_EVENT_PRESSED, &CCallbarDlg::Touch);
  AddEntry(kIdMute, LUMCTL_EVENT_MOVEOVER, &CCallbarDlg::Touch);
  AddEntry(kIdUnmute, LUMCTL_EVENT_CLICKED, &CCallbarDlg::Mute);
  AddEntry(kIdUnmute, LUMCTL_EVENT_PRESSED, &CCallbarDlg::Touch);
  AddEntry(kIdUnmute, LUMCTL_EVENT_MOVEOVER, &CCallbarDlg::Touch);
  // Looks for the phone window every 500 ms until OnTimer finds it.
  SetTimer(kTimerFindPhone, 500);
  touched_ = false;
  return ce::TRUE;
}

void CCallbarDlg::AddEntry(ce::UINT id, ce::UINT code, Handler handler) {
  if (count_ < static_cast<int>(table_.size())) table_[static_cast<size_t>(count_++)] = Entry{id, code, handler};
}

ce::LRESULT CCallbarDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_LBUTTONDOWN || msg == ce::WM_LBUTTONUP || msg == ce::WM_MOUSEMOVE) {
    ce::RECT r{};
    GetWindowRect(&r);
    // The coordinates are relative to the window and signed. Without the 16-bit cast, a pen above
    // the pad at y 0xFFFB would read as 65531 and not as -5.
    lastPen_ = ce::POINT{r.left + static_cast<int16_t>(lParam & 0xFFFF),
                         r.top + static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  }
  BroadcaseMessage(msg, static_cast<ce::UINT>(wParam), lParam);
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

void CCallbarDlg::OnControlEvent(CLumCtl* control, ce::UINT code) {
  for (int i = 0; i < count_; ++i) {
    // Checked before every entry; once found set, it is cleared and the rest of the table is
    // skipped for this event.
    if (m_bStopEvent) {
      m_bStopEvent = false;
      return;
    }
    const Entry& e = table_[static_cast<size_t>(i)];
    if (e.id == control->m_nId && e.code == code) (this->*e.handler)();
  }
}

ce::HBRUSH CCallbarDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT) {
  if (wnd == this || wnd == nullptr) {
    PaintBackground(*dc, nullptr, nullptr);
    OnControlPaint();
  }
  // The hollow brush keeps the system from filling over the background and buttons just painted.
  return ce::HBRUSH{ce::GetStockObject(ce::HOLLOW_BRUSH)};
}

// Constructing the CPaintDC validates the window, without which WM_PAINT would keep coming. The
// painting itself is done in OnCtlColor.
void CCallbarDlg::OnPaint() { mfc::CPaintDC dc(this); }

void CCallbarDlg::OnPadCommand(ce::WPARAM w, ce::LPARAM l) {
  if (w == shell::kCallbarShow) {
    // Any other value of l, such as 0, leaves the two buttons as they were.
    if (l == shell::kCallbarMuted) {
      unmute_.SetVisible(false, false);
      mute_.SetVisible(true, true);
    } else if (l == shell::kCallbarUnmuted) {
      mute_.SetVisible(false, false);
      unmute_.SetVisible(true, true);
    }
    const ce::RECT pad = PadRect();
    SetWindowPos(ce::HWND_TOPMOST, pad.left, pad.top, pad.right - pad.left, pad.bottom - pad.top, 0);
    ShowWindow(ce::SW_SHOW);
    Invalidate(ce::TRUE);
  } else if (w == shell::kCallbarBottom) {
    SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, 0);
  } else if (w == shell::kCallbarClose) {
    KillTimer(kTimerRelease);
    EndDialog(0);
  }
}

void CCallbarDlg::Request(ce::WPARAM w) {
  // Until the timer has found the phone window, requests are dropped and not queued; the handlers
  // still update the buttons and the registry.
  if (!phone_) return;
  ce::DWORD_PTR result = 0;
  ce::SendMessageTimeout(phone_, shell::WM_AP_CALLBAR_REQUEST, w, 0, ce::SMTO_ABORTIFHUNG, kRequestTimeoutMs, &result);
}

void CCallbarDlg::HangUp() {
  touched_ = false;
  Request(shell::kCallbarHangUp);
}

void CCallbarDlg::Unmute() {
  // The click ended the press, so the release timer has nothing left to undo.
  touched_ = false;
  StopBroadcaseMessage();
  Request(shell::kCallbarUnmuted);  // sent only once the phone program's window is known
  mute_.SetVisible(false, false);
  unmute_.SetVisible(true, true);
  WritePhoneMute(0);
}

void CCallbarDlg::Mute() {
  touched_ = false;
  StopBroadcaseMessage();
  Request(shell::kCallbarMuted);
  unmute_.SetVisible(false, false);
  mute_.SetVisible(true, true);
  WritePhoneMute(1);
}

void CCallbarDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerFindPhone) {
    phone_ = ce::FindWindow(nullptr, shell::kTitlePhone);
    if (phone_) {
      KillTimer(kTimerFindPhone);
      // Checks for slid presses begin only now, every 50 ms.
      SetTimer(kTimerRelease, 50);
    }
  } else if (id == kTimerRelease) {
    ReleaseSlidPress();
  }
}

void CCallbarDlg::ReleaseSlidPress() {
  if (!touched_ || InsidePad(lastPen_)) return;
  struct Feed {
    CLumButton* button;
    ce::LPARAM at;
  };
  const Feed feeds[] = {
      {&mute_, ce::MAKELPARAM(10, 10)}, {&unmute_, ce::MAKELPARAM(10, 10)}, {&hangUp_, ce::MAKELPARAM(10, 68)}};
  for (const Feed& f : feeds) {
    if (f.button->GetPressState(PRESS_DOWN) || f.button->GetPressState(PRESS_OVER)) {
      // A made-up move takes the button out of its pressed state. No button-up is sent, so no
      // click follows and nothing is hung up or muted.
      f.button->MessageIn(ce::WM_MOUSEMOVE, 0, f.at);
    }
  }
  touched_ = false;
}

}  // namespace callbar
