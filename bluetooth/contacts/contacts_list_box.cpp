/*
 * Fills the visible rows of the contact list from the namebook library at paint time, so no
 * contact text is cached per item. Reload takes the item count from the library, and OnPaint maps
 * rows to items through the top index. The selection helpers give the page plain item indices.
 */
#include "bluetooth/contacts/contacts_list_box.h"

#include <memory>

#include "bluetooth/namebook/namebook_exports.h"

namespace contacts {

mfc::CString ContactRowText(int index) {
  auto fields = std::make_unique<PimContactFields>();
  // A contact that can't be read gives an empty row text.
  if (!LumPimGetContact(index, fields.get())) return mfc::CString();
  mfc::CString text(fields->text[kPimFirstName]);
  text += u" ";
  text += fields->text[kPimLastName];
  text += u" ";
  text += fields->text[kPimMobilePhone];
  return text;
}

void CContactsListBox::OnPaint(mfc::CDC* dc) {
  const int count = GetItemNums();
  for (int row = 0; row < GetRowCount(); ++row) {
    // With top 5, row 2 shows item 7; if the count is 7, that row is emptied and disabled.
    const int item = GetTop() + row;
    SetItemText(row, item < count ? ContactRowText(item) : mfc::CString(), false);
    m_rows[row].SetDisabled(item >= count, false);
  }
  CLumListBox::OnPaint(dc);
}

void CContactsListBox::OnListItemDraw(mfc::CDC*, mfc::CRect*, int item, CLumCtl* row) {
  if (row == nullptr) return;
  const bool beyond = item >= GetItemNums();
  if (beyond != row->GetState(LUMCTL_DISABLED)) row->SetDisabled(beyond);
}

void CContactsListBox::Reload() { SetItemNums(LumPimGetItemCount()); }

std::vector<int> CContactsListBox::SelectedItems() const {
  std::vector<int> items;
  for (int i = 0; i < GetItemNums(); ++i)
    if (IfItemSelected(i)) items.push_back(i);
  return items;
}

int CContactsListBox::LatestSelected() const {
  if (GetCurrentSelectedNums() == 0) return -1;
  const int latest = GetLatestSelectedItemIdx();
  if (latest >= 0 && IfItemSelected(latest)) return latest;
  // When the latest item is no longer selected, the selected item with the highest index stands in
  // for it.
  const std::vector<int> all = SelectedItems();
  return all.empty() ? -1 : all.back();
}

}  // namespace contacts
