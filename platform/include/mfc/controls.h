// Thin objects over the standard controls: CButton (with owner drawing), CStatic,
// CSliderCtrl, CEdit, CListBox and CComboBox. Create makes the control; SubclassDlgItem takes one of a dialog's.
#pragma once

#include "ce/dialogs.h"
#include "mfc/cwnd.h"

namespace mfc {

// Button whose window does the work: the methods send messages to m_hWnd, and no state is held
// here. For an owner-drawn button, derive from this class and override DrawItem, which
// OnChildNotify calls when the parent passes WM_DRAWITEM back.
class CButton : public CWnd {
 public:
  BOOL Create(const char16_t* caption, ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id) {
    ce::InitCommonControls();
    return CreateEx(0, u"BUTTON", caption, style, rect, parent, id);
  }
  // The reply is a set of bits for check, pushed and focus state, so test it with a mask and not
  // for equality.
  ce::UINT GetState() const { return static_cast<ce::UINT>(ce::SendMessage(m_hWnd, ce::BM_GETSTATE, 0, 0)); }
  void SetState(BOOL pressed) { ce::SendMessage(m_hWnd, ce::BM_SETSTATE, static_cast<ce::WPARAM>(pressed), 0); }
  // An owner-draw button draws itself here: the parent reflects WM_DRAWITEM to it.
  virtual void DrawItem(ce::DRAWITEMSTRUCT*) {}

 protected:
  // Answers whether the button dealt with the message itself. FALSE leaves it to the parent and
  // does not touch result.
  BOOL OnChildNotify(ce::UINT msg, ce::WPARAM, ce::LPARAM lParam, ce::LRESULT* result) override {
    if (msg != ce::WM_DRAWITEM) return ce::FALSE;
    // For WM_DRAWITEM lParam carries the address of the structure; use it only during the call.
    DrawItem(reinterpret_cast<ce::DRAWITEMSTRUCT*>(lParam));
    *result = ce::TRUE;
    // TRUE is returned even if DrawItem is not overridden and draws nothing.
    return ce::TRUE;
  }
};

class CStatic : public CWnd {
 public:
  // The default id suits labels that are not looked up later; give a distinct one to a control
  // that must be found by id.
  BOOL Create(const char16_t* text, ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id = 0xFFFF) {
    ce::InitCommonControls();
    return CreateEx(0, u"STATIC", text, style, rect, parent, id);
  }
  // For SS_BITMAP: returns the bitmap shown before.
  ce::HBITMAP SetBitmap(ce::HBITMAP bitmap) {
    // The message result is an integer, narrowed to 32 bits to fill the handle. The control does
    // not take over deletion of the bitmap, so the caller keeps the new one alive while it is
    // shown and disposes of the old one.
    return ce::HBITMAP{static_cast<uint32_t>(
        ce::SendMessage(m_hWnd, ce::STM_SETIMAGE, ce::IMAGE_BITMAP, static_cast<ce::LPARAM>(bitmap.value)))};
  }
  ce::HBITMAP GetBitmap() const {
    return ce::HBITMAP{static_cast<uint32_t>(ce::SendMessage(m_hWnd, ce::STM_GETIMAGE, ce::IMAGE_BITMAP, 0))};
  }
};

class CSliderCtrl : public CWnd {
 public:
  BOOL Create(ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id) {
    // The trackbar is a common control, so its window class has to be registered before CreateEx
    // can name it.
    ce::InitCommonControls();
    return CreateEx(0, ce::TRACKBAR_CLASS, u"", style, rect, parent, id);
  }
  // Two messages carry each limit as a full value, where the single TBM_SETRANGE packs both into
  // 16-bit halves. The first passes FALSE for redraw, so the slider repaints at most once, after
  // both limits are in place.
  void SetRange(int low, int high, BOOL redraw = ce::FALSE) {
    ce::SendMessage(m_hWnd, ce::TBM_SETRANGEMIN, ce::FALSE, low);
    ce::SendMessage(m_hWnd, ce::TBM_SETRANGEMAX, static_cast<ce::WPARAM>(redraw), high);
  }
  void GetRange(int& low, int& high) const {
    low = GetRangeMin();
    high = GetRangeMax();
  }
  int GetRangeMin() const { return static_cast<int>(ce::SendMessage(m_hWnd, ce::TBM_GETRANGEMIN, 0, 0)); }
  int GetRangeMax() const { return static_cast<int>(ce::SendMessage(m_hWnd, ce::TBM_GETRANGEMAX, 0, 0)); }
  // TRUE asks for a redraw. The control holds the position within its range, so set the range
  // first: 150 sent while the maximum is 100 ends up as 100.
  void SetPos(int pos) { ce::SendMessage(m_hWnd, ce::TBM_SETPOS, ce::TRUE, pos); }
  int GetPos() const { return static_cast<int>(ce::SendMessage(m_hWnd, ce::TBM_GETPOS, 0, 0)); }
};

class CEdit : public CWnd {
 public:
  BOOL Create(ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id) {
    ce::InitCommonControls();
    return CreateEx(0, u"Edit", u"", style, rect, parent, id);
  }
  // The most characters typing may give; 0: no limit.
  void LimitText(int count = 0) { ce::SendMessage(m_hWnd, ce::EM_LIMITTEXT, static_cast<ce::WPARAM>(count), 0); }
  // Goes through LimitText, so 0 lifts the limit here too.
  void SetLimitText(ce::UINT count) { LimitText(static_cast<int>(count)); }
  ce::UINT GetLimitText() const { return static_cast<ce::UINT>(ce::SendMessage(m_hWnd, ce::EM_GETLIMITTEXT, 0, 0)); }
};

class CListBox : public CWnd {
 public:
  BOOL Create(ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id) {
    ce::InitCommonControls();
    return CreateEx(0, u"ListBox", u"", style, rect, parent, id);
  }
  // Returns the new item's index, or a negative value on failure. In a sorted list that index need
  // not be the last one.
  int AddString(const char16_t* text) { return Call(ce::LB_ADDSTRING, 0, reinterpret_cast<ce::LPARAM>(text)); }
  // An index of -1 appends. Unlike AddString, this does not sort the item into place.
  int InsertString(int index, const char16_t* text) {
    return Call(ce::LB_INSERTSTRING, static_cast<ce::WPARAM>(index), reinterpret_cast<ce::LPARAM>(text));
  }
  // Later items move down by one. In a list of five, deleting 1 and then 3 removes the items first
  // at 1 and 4, so delete several from the highest index down.
  int DeleteString(ce::UINT index) { return Call(ce::LB_DELETESTRING, index, 0); }
  void ResetContent() { Call(ce::LB_RESETCONTENT, 0, 0); }
  int GetCount() const { return Call(ce::LB_GETCOUNT, 0, 0); }
  // Negative when nothing is selected; check before using it as an index.
  int GetCurSel() const { return Call(ce::LB_GETCURSEL, 0, 0); }
  // -1 clears the selection, and the reply is then -1 as well, although nothing failed.
  int SetCurSel(int index) { return Call(ce::LB_SETCURSEL, static_cast<ce::WPARAM>(index), 0); }
  int GetTopIndex() const { return Call(ce::LB_GETTOPINDEX, 0, 0); }
  int SetTopIndex(int index) { return Call(ce::LB_SETTOPINDEX, static_cast<ce::WPARAM>(index), 0); }

 private:
  // Const because the items live in the control's window, not in this object; that lets readers
  // such as GetCount share it with the editing calls. The cast keeps negative error replies
  // negative.
  int Call(ce::UINT msg, ce::WPARAM w, ce::LPARAM l) const {
    return static_cast<int>(ce::SendMessage(m_hWnd, msg, w, l));
  }
};

// Mirrors the list box calls with the CB_ messages, whose numbers differ from the LB_ ones, so the
// two classes cannot share message constants.
class CComboBox : public CWnd {
 public:
  BOOL Create(ce::DWORD style, const ce::RECT& rect, CWnd* parent, ce::UINT id) {
    ce::InitCommonControls();
    return CreateEx(0, ce::WC_COMBOBOX, u"", style, rect, parent, id);
  }
  int AddString(const char16_t* text) { return Call(ce::CB_ADDSTRING, 0, reinterpret_cast<ce::LPARAM>(text)); }
  int InsertString(int index, const char16_t* text) {
    return Call(ce::CB_INSERTSTRING, static_cast<ce::WPARAM>(index), reinterpret_cast<ce::LPARAM>(text));
  }
  int DeleteString(ce::UINT index) { return Call(ce::CB_DELETESTRING, index, 0); }
  void ResetContent() { Call(ce::CB_RESETCONTENT, 0, 0); }
  int GetCount() const { return Call(ce::CB_GETCOUNT, 0, 0); }
  int GetCurSel() const { return Call(ce::CB_GETCURSEL, 0, 0); }
  // The control sends the parent no selection-change notice for a selection made by code, so run
  // any dependent update yourself.
  int SetCurSel(int index) { return Call(ce::CB_SETCURSEL, static_cast<ce::WPARAM>(index), 0); }
  void ShowDropDown(BOOL show = ce::TRUE) { Call(ce::CB_SHOWDROPDOWN, static_cast<ce::WPARAM>(show), 0); }
  BOOL GetDroppedState() const { return Call(ce::CB_GETDROPPEDSTATE, 0, 0); }

 private:
  int Call(ce::UINT msg, ce::WPARAM w, ce::LPARAM l) const {
    return static_cast<int>(ce::SendMessage(m_hWnd, msg, w, l));
  }
};

}  // namespace mfc
