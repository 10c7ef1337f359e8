// CLumListItem: twelve push-button cells (two columns of six) that act as one control: a tap
// on a cell makes the cell's text the control's text and reports a click.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/postman.h"

inline constexpr int kListItemCells = 12;

class CLumListItem : public CLumCtl, public CPostman {
 public:
  CLumListItem() = default;
  CLumListItem(const CLumListItem&) = default;
  CLumListItem& operator=(const CLumListItem&) = default;
  CLumListItem& operator=(const CLumListItem* other);

  // Those of the base, plus "listitem", the cell template, which must be given.
  bool AttachAttribute(const XmlAttributeMap* map) override;
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName);
  void MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) override;
  void OnPaint(mfc::CDC* dc) override;
  void SetVisible(bool visible, bool repaint) override;
  void OnControlEvent(CLumCtl* cell, ce::UINT code) override;

  void SetItemText(int cell, const char16_t* text, bool repaint);
  void SetItemDisabled(int cell, bool disabled, bool repaint);
  int GetCurrentCell() const { return m_nCurrent; }
  const CLumButton& Cell(int cell) const { return m_cells[static_cast<size_t>(cell)]; }

 protected:
  CLumButton m_cells[kListItemCells];
  int m_nCurrent = 0;
};
