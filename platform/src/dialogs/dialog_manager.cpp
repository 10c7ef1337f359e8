// Dialogs from templates: creation in dialog units, the default dialog procedure and the
// modal loop.
#include <algorithm>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce {

namespace {

using dialogs::DialogState;

// Builds dialog windows from templates and runs them, with a DialogState per dialog that holds its
// procedure, font, default button and result. Creation converts template units to pixels by the
// font's size, stores the state, then creates the controls and sends WM_INITDIALOG. Messages go
// through DialogProc to the program's procedure and, if that returns 0, mostly on to DefDlgProc. A
// modal dialog adds its own message loop, which runs until EndDialog marks the state as ended, the
// dialog is gone or the thread quits.
struct BaseUnits {
  int x = 8;
  int y = 16;
};

// Measures the font in a screen dc. When the metrics fail or are not positive, the 8 by 16
// defaults stay.
BaseUnits UnitsOf(HFONT font) {
  BaseUnits units;
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
    units.x = tm.tmAveCharWidth;
    units.y = tm.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return units;
}

// Multiplies in 64 bits so that large values don't overflow, then cuts the fraction: Scale(7, 6,
// 4) is 42 / 4 = 10.
int Scale(int v, int unit, int per) { return static_cast<int>((static_cast<int64_t>(v) * unit) / per); }

// Position and size are scaled apart, so items of equal template size get equal pixel size
// wherever they lie. With a unit width of 6, x = 1 and cx = 1 give 1 to 2, while scaling the edge
// 2 directly would give 3.
RECT ToPixels(const BaseUnits& u, SHORT x, SHORT y, SHORT cx, SHORT cy) {
  return RECT{Scale(x, u.x, 4), Scale(y, u.y, 8), Scale(x, u.x, 4) + Scale(cx, u.x, 4),
              Scale(y, u.y, 8) + Scale(cy, u.y, 8)};
}

HWND FirstTabStop(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowEnabled(c)) return c;
  }
  return nullptr;
}

LRESULT CallDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto state = dialogs::GetDialog(dialog);
  // Messages sent while CreateWindowEx is still running find no state yet and count as not
  // handled.
  if (!state || state->proc == nullptr) return 0;
  return state->proc(dialog, msg, wParam, lParam);
}

}  // namespace

namespace dialogs {

LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT handled = CallDialog(hwnd, msg, wParam, lParam);
  // Colour answers go back as they are, even 0, so the sender can choose its own default brush.
  if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) return handled;
  // WM_NCDESTROY goes on even when the procedure handled it, because DefDlgProc frees the font and
  // the state there.
  if (handled != 0 && msg != WM_NCDESTROY) return handled;
  return DefDlgProc(hwnd, msg, wParam, lParam);
}

}  // namespace dialogs

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      const HDC dc{static_cast<uint32_t>(wParam)};
      // Asks the program's procedure directly; 0 means it has no brush of its own.
      const LRESULT answer = CallDialog(dialog, WM_CTLCOLORDLG, wParam, static_cast<LPARAM>(dialog.value));
      const HBRUSH brush = answer != 0 ? HBRUSH{static_cast<uint32_t>(answer)} : dialogs::FaceBrush();
      RECT rc;
      GetClientRect(dialog, &rc);
      FillRect(dc, &rc, brush);
      dialogs::DrawBorder(dialog);
      return 1;
    }
    case WM_CLOSE: {
      const HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // Closing acts as a press on Cancel, so a disabled Cancel button blocks it. Without such a
      // button the command is still sent, with a null handle. The window is not destroyed here.
      if (!cancel || IsWindowEnabled(cancel)) {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel.value));
      }
      return 0;
    }
    case WM_GETFONT: {
      const auto state = dialogs::GetDialog(dialog);
      return state ? static_cast<LRESULT>(state->font.value) : 0;
    }
    case DM_GETDEFID: {
      const auto state = dialogs::GetDialog(dialog);
      return state ? static_cast<LRESULT>(MAKEWPARAM(state->defaultId, 0x534B)) : 0;
    }
    case DM_SETDEFID: {
      if (auto state = dialogs::GetDialog(dialog)) {
        state->defaultId = static_cast<int>(wParam);
        dialogs::PutDialog(dialog, *state);
      }
      return TRUE;
    }
    case WM_NCDESTROY: {
      // The font handle is in the state, so it is deleted before the entry is erased. The stock
      // font is not owned and is left alone.
      if (const auto state = dialogs::GetDialog(dialog); state && state->ownsFont) DeleteObject(state->font);
      dialogs::EraseDialog(dialog);
      return DefWindowProc(dialog, msg, wParam, lParam);
    }
    default:
      return DefWindowProc(dialog, msg, wParam, lParam);
  }
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                               LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dialogs::EnsureClasses();
  DialogState state;
  state.proc = proc;
  if (!tmpl->fontFace.empty()) {
    LOGFONT lf{};
    // Points to pixels at 96 per inch: 9 points give 9 * 96 / 72 = 12. The minus sign asks for
    // character height rather than cell height.
    lf.lfHeight = -Scale(tmpl->pointSize, 96, 72);
    lf.lfWeight = 400;
    // lfFaceName holds 32 characters; the zeroed LOGFONT supplies the terminator after at most 31.
    const size_t n = std::min<size_t>(tmpl->fontFace.size(), 31);
    std::copy_n(tmpl->fontFace.begin(), n, lf.lfFaceName);
    state.font = CreateFontIndirect(&lf);
    state.ownsFont = static_cast<bool>(state.font);
  }
  if (!state.font) state.font = HFONT{GetStockObject(SYSTEM_FONT)};
  const BaseUnits units = UnitsOf(state.font);

  RECT frame = ToPixels(units, tmpl->x, tmpl->y, tmpl->cx, tmpl->cy);
  const bool child = (tmpl->style & WS_CHILD) != 0;
  // Centres in the screen, or in the parent's client area for a child: 200 pixels in an area 240
  // wide start at 20. This replaces the template position.
  if ((tmpl->style & DS_CENTER) != 0) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (child && parent) GetClientRect(parent, &area);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    frame.left = area.left + (area.right - area.left - w) / 2;
    frame.top = area.top + (area.bottom - area.top - h) / 2;
    frame.right = frame.left + w;
    frame.bottom = frame.top + h;
  } else if (!child && parent) {
    // A popup's template position counts from the parent's client corner, but its window needs
    // screen coordinates. A child is already relative to its parent.
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&frame, origin.x, origin.y);
  }
  const std::u16string title(tmpl->title);
  // Created without WS_VISIBLE, so it is not shown half built; the style is honoured at the end,
  // after WM_INITDIALOG.
  const HWND dialog =
      CreateWindowEx(tmpl->exStyle, u"Dialog", title.c_str(), tmpl->style & ~WS_VISIBLE, frame.left, frame.top,
                     frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, nullptr);
  if (!dialog) {
    // No state was stored for this dialog, so WM_NCDESTROY cannot free the font and it has to
    // happen here.
    if (state.ownsFont) DeleteObject(state.font);
    return nullptr;
  }
  for (const DialogItemTemplate& item : tmpl->items) {
    // If several items match, the last one in the template wins.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == u"BUTTON") state.defaultId = item.id;
  }
  // Must come before the controls and WM_INITDIALOG: CallDialog reaches the procedure only through
  // the stored state.
  dialogs::PutDialog(dialog, state);
  for (const DialogItemTemplate& item : tmpl->items) {
    const RECT r = ToPixels(units, item.x, item.y, item.cx, item.cy);
    const std::u16string cls(item.className), text(item.text);
    const HWND control = CreateWindowEx(item.exStyle, cls.c_str(), text.c_str(), item.style | WS_CHILD, r.left, r.top,
                                        r.right - r.left, r.bottom - r.top, dialog, HMENU{item.id}, instance, nullptr);
    if (control) SendMessage(control, WM_SETFONT, static_cast<WPARAM>(state.font.value), FALSE);
  }
  const HWND focus = FirstTabStop(dialog);
  // A nonzero answer accepts the proposed focus. On 0 the focus is left as the procedure set it.
  if (CallDialog(dialog, WM_INITDIALOG, static_cast<WPARAM>(focus.value), param) != 0 && focus) SetFocus(focus);
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if ((tmpl->style & WS_VISIBLE) != 0 && IsWindow(dialog)) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
  }
  return dialog;
}

HWND CreateDialogParam(HINSTANCE instance, UINT templateId, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* tmpl = FindDialogTemplate(instance, templateId);
  return tmpl != nullptr ? CreateDialogIndirectParam(instance, tmpl, parent, proc, param) : nullptr;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) return -1;
  DialogTemplate hidden = *tmpl;
  // Kept hidden through creation, so a dialog that ends itself in WM_INITDIALOG never appears.
  hidden.style &= ~WS_VISIBLE;
  const HWND dialog = CreateDialogIndirectParam(instance, &hidden, owner, proc, param);
  if (!dialog) return -1;
  // An owner that was already disabled is not enabled again afterwards.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  auto ended = [&] {
    const auto state = dialogs::GetDialog(dialog);
    // A dialog without state has been destroyed, which also ends the loop.
    return !state || state->ended;
  };
  if (!ended()) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
  }
  while (!ended() && IsWindow(dialog)) {
    MSG msg{};
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the thread's own loop ends next
      break;
    }
    if (got < 0) break;
    // The message filter sees each message first, then the dialog's key handling; only what both
    // leave is dispatched.
    if (CallMsgFilter(&msg, MSGF_DIALOGBOX)) continue;
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // Must be read before DestroyWindow, since WM_NCDESTROY erases the state. The result is -1 when
  // the loop stopped without EndDialog.
  const auto state = dialogs::GetDialog(dialog);
  const INT_PTR result = state && state->ended ? state->result : -1;
  // Enabled before the dialog is destroyed, so that activation can return to the owner instead of
  // another window.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

INT_PTR DialogBoxParam(HINSTANCE instance, UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* tmpl = FindDialogTemplate(instance, templateId);
  return tmpl != nullptr ? DialogBoxIndirectParam(instance, tmpl, owner, proc, param) : -1;
}

// Only records the result and hides the window. DialogBoxIndirectParam destroys it once its loop
// sees the flag; a modeless dialog stays in existence, hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto state = dialogs::GetDialog(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  state->ended = true;
  state->result = result;
  dialogs::PutDialog(dialog, *state);
  ShowWindow(dialog, SW_HIDE);
  PostMessage(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (msg == nullptr || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    int id = IDCANCEL;
    if (msg->wParam == VK_RETURN) {
      const auto state = dialogs::GetDialog(dialog);
      // Enter stands for the default button and Escape for IDCANCEL, whichever control has the
      // focus.
      id = state ? state->defaultId : IDOK;
    }
    const HWND button = GetDlgItem(dialog, id);
    // The key is used up although nothing happens, so it does not reach the focused control
    // either.
    if (button && !IsWindowEnabled(button)) return TRUE;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(button.value));
    return TRUE;
  }
  // Enter and Escape as characters belong to the dialog, unless the control takes characters
  // (an edit box whose program translated the key itself).
  if (msg->message == WM_CHAR && (msg->wParam == u'\r' || msg->wParam == 0x1B)) {
    return (SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) & DLGC_WANTCHARS) != 0
               ? FALSE
               : TRUE;
  }
  // Other messages are left to the caller to translate and dispatch.
  return FALSE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  const auto state = dialogs::GetDialog(dialog);
  if (!state || rect == nullptr) return FALSE;
  const BaseUnits u = UnitsOf(state->font);
  *rect = RECT{Scale(rect->left, u.x, 4), Scale(rect->top, u.y, 8), Scale(rect->right, u.x, 4),
               Scale(rect->bottom, u.y, 8)};
  return TRUE;
}

LONG GetDialogBaseUnits() {
  const BaseUnits u = UnitsOf(HFONT{GetStockObject(SYSTEM_FONT)});
  // Width in the low word, height in the high word: 8 by 16 gives 16 * 65536 + 8 = 1048584.
  return static_cast<LONG>(MAKELPARAM(u.x, u.y));
}

}  // namespace ce
