// The edit box "Edit": text kept as the window's text, edited at a caret with a selection.
#include <algorithm>
#include <string>
#include <vector>

#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

constexpr LONG kInset = 3;  // border and the text's margin

// SendMessage runs the parent's handler before returning, and that handler may change this
// control. Callers therefore store their own changes first and notify last.
void Notify(HWND hwnd, WORD code) {
  const HWND parent = GetParent(hwnd);
  if (parent) {
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), static_cast<LPARAM>(hwnd.value));
  }
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

int32_t Length(HWND hwnd) { return GetWindowTextLength(hwnd); }

// Caret and anchor kept within the text.
ControlState Clamped(HWND hwnd) {
  // The result is a copy and is not written back here. A caret of 8 over a text of 5 characters
  // comes out as 5.
  ControlState s = GetControl(hwnd);
  const int32_t n = Length(hwnd);
  s.caret = std::clamp(s.caret, 0, n);
  s.anchor = std::clamp(s.anchor, 0, n);
  return s;
}

void PutCaret(HWND hwnd, int32_t caret, int32_t anchor) {
  ControlState s = GetControl(hwnd);
  // An unchanged caret and anchor cause no repaint, which matters while dragging within one
  // character.
  if (s.caret == caret && s.anchor == anchor) return;
  s.caret = caret;
  s.anchor = anchor;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The text with [from, to) replaced; the caret after the new part.
void Replace(HWND hwnd, int32_t from, int32_t to, const std::u16string& with) {
  std::u16string text = ControlText(hwnd);
  // Needs 0 <= from <= to <= the text's length; callers get this from Clamped. Replacing [1, 3) of
  // "abcd" with "X" gives "aXd" and a caret of 2.
  text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), with);
  // Goes straight to DefWindowProc because EditProc's own WM_SETTEXT would put the caret at the
  // end and send a second EN_CHANGE.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  const int32_t caret = from + static_cast<int32_t>(with.size());
  ControlState s = GetControl(hwnd);
  s.caret = s.anchor = caret;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_CHANGE);
}

void OnChar(HWND hwnd, WCHAR ch) {
  const ControlState s = Clamped(hwnd);
  const int32_t from = std::min(s.caret, s.anchor), to = std::max(s.caret, s.anchor);
  if (ch == VK_BACK) {
    // Backspace removes a selection as a whole, otherwise the character before the caret; at
    // position 0 it does nothing.
    if (from != to) {
      Replace(hwnd, from, to, u"");
    } else if (from > 0) {
      Replace(hwnd, from - 1, from, u"");
    }
    return;
  }
  if (ch < 0x20) return;  // Enter, Escape and Tab belong to the dialog
  // Selected characters are about to be replaced and so do not count. With a limit of 5 and a full
  // text, typing over 2 selected characters passes (3 < 5), while typing with no selection sends
  // EN_MAXTEXT.
  if (static_cast<uint32_t>(Length(hwnd) - (to - from)) >= s.textLimit) {
    Notify(hwnd, EN_MAXTEXT);
    return;
  }
  Replace(hwnd, from, to, std::u16string(1, static_cast<char16_t>(ch)));
}

void OnKey(HWND hwnd, WPARAM vk) {
  const ControlState s = Clamped(hwnd);
  const int32_t n = Length(hwnd);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int32_t from = std::min(s.caret, s.anchor), to = std::max(s.caret, s.anchor);
  int32_t caret = s.caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift an arrow first collapses a selection to its near edge: with 2 to 5 selected,
      // Left goes to 2 and Right to 5. With Shift the caret itself moves by one.
      caret = !shift && from != to ? from : std::max(0, s.caret - 1);
      break;
    case VK_RIGHT:
      caret = !shift && from != to ? to : std::min(n, s.caret + 1);
      break;
    case VK_HOME:
      caret = 0;
      break;
    case VK_END:
      caret = n;
      break;
    case VK_DELETE:
      if (from != to) {
        Replace(hwnd, from, to, u"");
      } else if (to < n) {
        // Nothing is selected here, so `to` is the caret and the character after it goes. Replace
        // has already placed the caret, hence the return below instead of PutCaret.
        Replace(hwnd, to, to + 1, u"");
      }
      return;
    default:
      return;
  }
  // Shift leaves the anchor where it was, which extends the selection; otherwise the anchor
  // follows the caret and the selection ends.
  PutCaret(hwnd, caret, shift ? s.anchor : caret);
}

// Where the single line lies: the left edge of its first character and the x of every
// character boundary from there.
struct Line {
  RECT box{};
  LONG originX = 0;
  std::vector<LONG> edges;  // edges[i]: x of the boundary before character i (size n + 1)
  LONG textHeight = 0;
};

Line LayOut(HWND hwnd, HDC dc, const ControlState& s, const std::u16string& text) {
  Line l;
  RECT rc;
  GetClientRect(hwnd, &rc);
  l.box = RECT{rc.left + kInset, rc.top + 1, rc.right - kInset, rc.bottom - 1};
  // The control's font must be selected before measuring, or the boundaries would not match the
  // text that DrawControlText draws.
  const HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : HGDIOBJ{};
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  l.textHeight = tm.tmHeight;
  l.edges.push_back(0);
  // Each boundary is the measured width of the whole prefix, so edges[0] is 0 and the last entry
  // is the full text width, even for an empty text.
  for (size_t i = 1; i <= text.size(); ++i) {
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(i), &size);
    l.edges.push_back(size.cx);
  }
  if (oldFont) SelectObject(dc, oldFont);
  const LONG width = l.box.right - l.box.left;
  const LONG textWidth = l.edges.back();
  // Centring applies while the text fits; a longer line is scrolled like a left-aligned one. A
  // text of 40 in a box of 100 starting at 3 begins at 3 + 30 = 33.
  if ((Style(hwnd) & ES_CENTER) != 0 && textWidth <= width) {
    l.originX = l.box.left + (width - textWidth) / 2;
  } else {
    l.originX = l.box.left - s.scrollPx;
  }
  return l;
}

// Scrolls the line so that the caret is inside the box.
void KeepCaretInView(HWND hwnd, HDC dc, ControlState& s, const std::u16string& text) {
  const Line l = LayOut(hwnd, dc, s, text);
  // One pixel is held back for the caret bar. In a box 100 wide, a caret at 150 gives a scroll of
  // 150 - 99 = 51 and is drawn in the last column.
  const LONG width = std::max<LONG>(1, l.box.right - l.box.left - 1);
  // The caret must lie within `text`, as it indexes the boundaries; Paint passes a state from
  // Clamped.
  const LONG caretX = l.edges[static_cast<size_t>(s.caret)];
  if (l.edges.back() <= width) {
    s.scrollPx = 0;
  } else if (caretX - s.scrollPx > width) {
    s.scrollPx = caretX - width;
  } else if (caretX < s.scrollPx) {
    s.scrollPx = caretX;
  }
}

int32_t IndexAt(HWND hwnd, LONG x) {
  const ControlState s = Clamped(hwnd);
  const std::u16string text = ControlText(hwnd);
  const HDC dc = GetDC(hwnd);
  const Line l = LayOut(hwnd, dc, s, text);
  ReleaseDC(hwnd, dc);
  int32_t best = 0;
  for (size_t i = 1; i < l.edges.size(); ++i) {
    // Picks the nearest boundary, the earlier one on a tie. With the origin at 3 and boundaries 0,
    // 10 and 20, x = 8 gives 0 and x = 9 gives 1. Points beyond either end give the first or last
    // boundary.
    if (std::abs(l.originX + l.edges[i] - x) < std::abs(l.originX + l.edges[static_cast<size_t>(best)] - x)) {
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

void PaintLine(HWND hwnd, HDC dc, ControlState s, const std::u16string& text) {
  KeepCaretInView(hwnd, dc, s, text);
  // The scroll offset is stored so that IndexAt maps a later tap with the same offset as the
  // painted line.
  PutControl(hwnd, s);
  const Line l = LayOut(hwnd, dc, s, text);
  const int saved = SaveDC(dc);
  // Keeps scrolled text off the border and margin; RestoreDC at the end lifts the clip.
  IntersectClipRect(dc, l.box.left, l.box.top, l.box.right, l.box.bottom);
  const int32_t from = std::min(s.caret, s.anchor), to = std::max(s.caret, s.anchor);
  const COLORREF colour = GetTextColor(dc);
  // Three runs: before, in and after the selection.
  const int32_t cuts[] = {0, from, to, static_cast<int32_t>(text.size())};
  for (int run = 0; run < 3; ++run) {
    const int32_t a = cuts[run], b = cuts[run + 1];
    if (a >= b) continue;
    RECT piece{l.originX + l.edges[static_cast<size_t>(a)], l.box.top, l.originX + l.edges[static_cast<size_t>(b)],
               l.box.bottom};
    if (run == 1) FillRect(dc, &piece, HBRUSH{GetStockObject(BLACK_BRUSH)});
    SetTextColor(dc, run == 1 ? 0x00FFFFFF : colour);
    piece.right = l.box.right + l.edges.back();  // no clipping of the last glyph by its own run
    DrawControlText(dc, s, text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)), &piece,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetTextColor(dc, colour);
  // The caret is part of the painting, which is why gaining or losing the focus invalidates the
  // window.
  if (GetFocus() == hwnd) {
    const LONG x = l.originX + l.edges[static_cast<size_t>(s.caret)];
    const LONG top = (l.box.top + l.box.bottom - l.textHeight) / 2;
    const RECT caret{x, top, x + 1, top + l.textHeight};
    FillRect(dc, &caret, HBRUSH{GetStockObject(BLACK_BRUSH)});
  }
  RestoreDC(dc, saved);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = Clamped(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Black fills the whole client area and the inner fill leaves one pixel of it showing as the
  // border.
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  SetBkColor(dc, 0x00FFFFFF);
  // AskColour answers FaceBrush when the parent gives none, so that handle is read as "no answer"
  // below. A parent returning the same brush gets white too.
  const HBRUSH face = AskColour(hwnd, WM_CTLCOLOREDIT, dc);
  RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  // Without an answer from the parent an edit box is white.
  FillRect(dc, &inner, face == FaceBrush() ? HBRUSH{GetStockObject(WHITE_BRUSH)} : face);
  SetBkMode(dc, TRANSPARENT);
  // Set after AskColour so that the disabled grey wins over a text colour chosen by the parent.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, 0x00808080);
  const std::u16string text = ControlText(hwnd);
  if ((Style(hwnd) & ES_MULTILINE) != 0) {
    RECT textRect{inner.left + 2, inner.top, inner.right - 2, inner.bottom};
    DrawControlText(dc, s, text, &textRect, DT_LEFT | DT_TOP | DT_WORDBREAK);
  } else {
    PaintLine(hwnd, dc, s, text);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN: {
      // Focus comes first because dragging in WM_MOUSEMOVE extends the selection only while this
      // window has it.
      SetFocus(hwnd);
      const int32_t at = IndexAt(hwnd, GET_X_LPARAM(lParam));
      PutCaret(hwnd, at, GetKeyState(VK_SHIFT) < 0 ? Clamped(hwnd).anchor : at);
      return 0;
    }
    case WM_MOUSEMOVE:
      if ((wParam & MK_LBUTTON) != 0 && GetFocus() == hwnd) {
        PutCaret(hwnd, IndexAt(hwnd, GET_X_LPARAM(lParam)), Clamped(hwnd).anchor);
      }
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_CHAR:
      OnChar(hwnd, static_cast<WCHAR>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKey(hwnd, wParam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT: {
      // A program's own text is not held to the typing limit; the caret goes to its end.
      const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      // Read after DefWindowProc, so that Length measures the new text.
      ControlState s = GetControl(hwnd);
      s.caret = s.anchor = Length(hwnd);
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    case EM_SETSEL: {
      const int32_t n = Length(hwnd);
      const auto start = static_cast<int32_t>(static_cast<intptr_t>(wParam));
      const auto end = static_cast<int32_t>(lParam);
      // A start of -1 drops the selection and leaves the caret in place.
      if (start == -1) {
        const int32_t caret = Clamped(hwnd).caret;
        PutCaret(hwnd, caret, caret);
        return 0;
      }
      // A negative or too large end means the end of the text, so (0, -1) selects everything:
      // anchor 0, caret n.
      const int32_t to = end < 0 || end > n ? n : end;
      PutCaret(hwnd, to, std::clamp(start, 0, n));
      return 0;
    }
    case EM_LIMITTEXT: {
      ControlState s = GetControl(hwnd);
      // Zero or a value above kEditNoLimit means no limit. Text already longer than a new limit
      // stays, since the check is made in OnChar.
      s.textLimit = wParam == 0 || wParam > kEditNoLimit ? kEditNoLimit : static_cast<uint32_t>(wParam);
      PutControl(hwnd, s);
      return 0;
    }
    case EM_GETLIMITTEXT:
      return GetControl(hwnd).textLimit;
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
