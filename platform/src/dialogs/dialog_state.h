// State of the dialogs and controls of one guest process, by window.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ce/dialogs.h"

namespace ce::dialogs {

struct DialogState {
  DLGPROC proc = nullptr;
  HFONT font;
  bool ownsFont = false;
  bool ended = false;
  INT_PTR result = 0;
  int defaultId = IDOK;
};

struct ControlState {
  HFONT font;
  bool pressed = false;
  HBITMAP image;
  int32_t low = 0, high = 100, pos = 0, step = 10;
  uint32_t textLimit = kEditNoLimit;
  std::vector<std::u16string> items;
  int32_t selected = -1;
  int32_t top = 0;         // list box: the first item shown
  int32_t thumbGrab = -1;  // list box: where the thumb was taken (pixels from its top), -1: not held
  bool tracking = false;   // a combo's list: the stylus went down in it
  HWND combo;              // a combo's list: its combo box
  HWND dropped;            // a combo box: its open list
  int32_t caret = 0;       // edit box: the caret, between characters
  int32_t anchor = 0;      // edit box: the selection's other end (= caret: none)
  int32_t scrollPx = 0;    // edit box: how far the line is scrolled left
};

// Copies out and in under the process's lock: window procedures may re-enter.
std::optional<DialogState> GetDialog(HWND dialog);
void PutDialog(HWND dialog, const DialogState& state);
void EraseDialog(HWND dialog);
ControlState GetControl(HWND control);
void PutControl(HWND control, const ControlState& state);
void EraseControl(HWND control);
// What every control does alike: its font, repaint on enable and on new text, its state
// dropped at the end; anything else goes to DefWindowProc.
LRESULT ControlDefProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
// The control's whole window text.
std::u16string ControlText(HWND control);
// Draws `text` in the control's font (the DC's own when it has none) and restores the DC's font.
// WS_BORDER: the one-pixel black frame around the client area. Drawn with the window's own
// painting, so that a window resized while its owner is busy shows its whole frame.
void DrawBorder(HWND hwnd);
void DrawControlText(HDC dc, const ControlState& state, const std::u16string& text, RECT* rect, UINT format);

// Registers the dialog class and the control classes in the calling process (once).
void EnsureClasses();
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The combo box's own message from its open list (lParam): wParam the chosen item, or -1 for none.
inline constexpr UINT kComboListDone = WM_USER + 0x7F0;
LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The brush a control's parent answers to a colour request, with the DC prepared first.
HBRUSH AskColour(HWND control, UINT request, HDC dc);
HBRUSH FaceBrush();  // a stock-like brush of the face colour, kept per process

}  // namespace ce::dialogs
