// CLumListBox: a paged list of selectable items shown through up to five toggle-button rows.
// It is a control of its owner's broker and the broker of its own rows. The owner draws the
// rows' content in OnListItemDraw and learns of selections through events 516, 517 and 518.
#pragma once

#include <cstdint>
#include <vector>

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/postman.h"

inline constexpr int kListBoxMaxRows = 5;

class CLumListBox : public CLumCtl, public CPostman {
 public:
  CLumListBox() = default;
  CLumListBox(const CLumListBox&) = default;
  CLumListBox& operator=(const CLumListBox&) = default;
  // The control part, row count, multi-select and each row's appearance.
  CLumListBox& operator=(const CLumListBox* other);
  ~CLumListBox() override = default;

  // Those of the base, plus "count" (rows, 1..5), "listitem" (the row template) and "multisel".
  bool AttachAttribute(const XmlAttributeMap* map) override;
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName);
  void MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) override;
  void OnPaint(mfc::CDC* dc) override;
  void SetVisible(bool visible, bool repaint) override;
  void PaintCtlContent(mfc::CDC* dc, mfc::CRect* rect, CLumCtl* row) override;
  void OnControlEvent(CLumCtl* row, ce::UINT code) override;

  // The owner draws the content of the row that shows `item` (which may be past the end).
  virtual void OnListItemDraw(mfc::CDC*, mfc::CRect*, int /*item*/, CLumCtl* /*row*/) {}
  virtual void OnItemSelected(int row, int item);

  void SetItemNums(int count);
  int GetItemNums() const { return m_nItemNums; }
  int GetCurrentSelectedNums() const { return m_nSelectedNums; }
  int GetLatestSelectedItemIdx() const { return m_nLatestSelected; }
  int GetCurrentItemNum() const { return m_nItemNums == 0 ? 0 : m_nTop + 1; }
  int GetPageNums() const;
  int GetCurrentPageNums() const;
  int GetRowCount() const { return m_nRows; }
  int GetTop() const { return m_nTop; }
  bool IfItemSelected(int item) const;
  bool SetItemSelected(int item, bool selected);
  void SetIfMultiSelect(bool multi) { m_bMultiSel = multi; }
  void UnSelectAll();
  void SelectAll();
  void InvertSelect();
  void SetItemText(int row, const char16_t* text, bool repaint);
  const CLumButton& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }

  void MoveTopPage();
  void MoveBottomPage();
  void MoveNextPage();
  void MovePrevPage();
  void MoveNextItem();
  void MovePrevItem();
  void MoveToIndex(int index);

 protected:
  void OnItemUnselected(int row, int item);
  void SendOwnerEvent(ce::UINT code) { SendEvent(code); }

  CLumButton m_rows[kListBoxMaxRows];
  int m_nRows = 1;  // 1..5
  int m_nTop = 0;
  bool m_bMultiSel = false;
  int m_nSelectedNums = 0;
  int m_nItemNums = 0;
  std::vector<uint8_t> m_selection;  // one byte per item, 1 = selected
  int m_nLatestSelected = -1;

 private:
  void ArrangeRows();
  void SetTop(int top, bool repaintAlways);
};
