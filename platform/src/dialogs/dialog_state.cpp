/*
 * Keeps the state of a process's dialogs and controls, keyed by window handle value, plus helpers
 * the control procedures share. A procedure copies a state out, changes the copy and puts it back,
 * so the mutex covers the table access alone and not the messages sent in between. The last put
 * wins, so a copy held across a nested change overwrites that change. Messages a control leaves
 * alone end in ControlDefProc, which also drops its entry.
 */
#include "platform/src/dialogs/dialog_state.h"

#include "ce/sim/process_local.h"

namespace ce::dialogs {

namespace {

struct ProcessDialogs {
  std::mutex mu;
  std::map<uint32_t, DialogState> dialogs;
  std::map<uint32_t, ControlState> controls;
  bool classes = false;
  HBRUSH face;
};

const sim::ProcessLocal<ProcessDialogs> kDialogs;

}  // namespace

std::optional<DialogState> GetDialog(HWND dialog) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  const auto it = p.dialogs.find(dialog.value);
  if (it == p.dialogs.end()) return std::nullopt;
  return it->second;
}

void PutDialog(HWND dialog, const DialogState& state) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  p.dialogs[dialog.value] = state;
}

void EraseDialog(HWND dialog) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  p.dialogs.erase(dialog.value);
}

ControlState GetControl(HWND control) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  // An unknown handle gets a default entry here (selected -1, range 0 to 100), so unlike GetDialog
  // there is no "not found" result.
  return p.controls[control.value];
}

void PutControl(HWND control, const ControlState& state) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  p.controls[control.value] = state;
}

void EraseControl(HWND control) {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  p.controls.erase(control.value);
}

void EnsureClasses() {
  ProcessDialogs& p = *kDialogs;
  {
    // Testing and setting the flag under one lock lets a single caller go on to register; the lock
    // is released before RegisterClass is called.
    std::lock_guard<std::mutex> lock(p.mu);
    if (p.classes) return;
    p.classes = true;
  }
  const struct {
    const char16_t* name;
    WNDPROC proc;
  } classes[] = {{u"Dialog", DialogProc},        {u"BUTTON", ButtonProc},        {u"STATIC", StaticProc},
                 {PROGRESS_CLASS, ProgressProc}, {TRACKBAR_CLASS, TrackbarProc}, {u"Edit", EditProc},
                 {u"ListBox", ListBoxProc},      {WC_COMBOBOX, ComboBoxProc}};
  for (const auto& c : classes) {
    WNDCLASS wc{};
    wc.lpfnWndProc = c.proc;
    wc.lpszClassName = c.name;
    RegisterClass(&wc);
  }
}

HBRUSH FaceBrush() {
  ProcessDialogs& p = *kDialogs;
  std::lock_guard<std::mutex> lock(p.mu);
  // Created on first use and then shared, so callers must not delete it. They may compare handles
  // with it to see whether AskColour fell back.
  if (!p.face) p.face = CreateSolidBrush(kDialogFaceColour);
  return p.face;
}

HBRUSH AskColour(HWND control, UINT request, HDC dc) {
  // These defaults go in before the parent is asked, so that its handler can override them on the
  // same DC.
  SetTextColor(dc, 0x000000);
  SetBkColor(dc, kDialogFaceColour);
  SetBkMode(dc, OPAQUE);
  const HWND parent = GetParent(control);
  const LRESULT answer =
      parent ? SendMessage(parent, request, static_cast<WPARAM>(dc.value), static_cast<LPARAM>(control.value)) : 0;
  return answer != 0 ? HBRUSH{static_cast<uint32_t>(answer)} : FaceBrush();
}

std::u16string ControlText(HWND hwnd) {
  // One extra place for the terminating null: a text of 5 gets a buffer of 6, and the resize to
  // the copied count cuts it back to 5.
  std::u16string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void DrawBorder(HWND hwnd) {
  if ((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_BORDER) == 0) return;
  RECT window{};
  GetWindowRect(hwnd, &window);
  const HDC dc = GetWindowDC(hwnd);
  const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const int w = window.right - window.left, h = window.bottom - window.top;
  // Window DC coordinates start at the window's corner, and right and bottom are exclusive: with w
  // 10 and h 6 the bottom strip is {0, 5, 10, 6}.
  for (const RECT edge : {RECT{0, 0, w, 1}, RECT{0, h - 1, w, h}, RECT{0, 0, 1, h}, RECT{w - 1, 0, w, h}}) {
    FillRect(dc, &edge, black);
  }
  DeleteObject(black);
  ReleaseDC(hwnd, dc);
}

void DrawControlText(HDC dc, const ControlState& s, const std::u16string& text, RECT* rect, UINT format) {
  const HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : HGDIOBJ{};
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), rect, format);
  if (oldFont) SelectObject(dc, oldFont);
}

LRESULT ControlDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // controls paint their whole area
    case WM_SETFONT: {
      ControlState s = GetControl(hwnd);
      s.font = HFONT{static_cast<uint32_t>(wParam)};
      PutControl(hwnd, s);
      if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT:
      return static_cast<LRESULT>(GetControl(hwnd).font.value);
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      // The new text is stored before the invalidation, so the repaint reads it.
      const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_NCDESTROY:
      // Dropped at the window's last message, so handlers of earlier destruction messages still
      // find the state.
      EraseControl(hwnd);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
