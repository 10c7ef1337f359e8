// CContactsListBox: the contact list; row r shows the contact at top + r as "first last mobile",
// rows past the last contact are empty and disabled. The item count is the library's.
#pragma once

#include <vector>

#include "app_shell/lumguilib/lum_list_box.h"

namespace contacts {

class CContactsListBox : public CLumListBox {
 public:
  ~CContactsListBox() override = default;
  void OnPaint(mfc::CDC* dc) override;
  void OnListItemDraw(mfc::CDC* dc, mfc::CRect* rect, int item, CLumCtl* row) override;

  // Item count = the library's count (the selection is cleared).
  void Reload();
  // The selected items in ascending order.
  std::vector<int> SelectedItems() const;
  // The latest selected item, -1 when none is selected.
  int LatestSelected() const;
};

// "%s %s %s" of first name, last name and mobile phone of the contact at index.
mfc::CString ContactRowText(int index);

}  // namespace contacts
