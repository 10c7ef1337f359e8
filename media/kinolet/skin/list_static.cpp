/*
 * Keeps a list of strings and shows the selected one; SetCurSel and ResetContent change selected_
 * and the text together.
 */
#include "media/kinolet/skin/list_static.h"

namespace kinolet {

int32_t CSkinListStatic::AddString(const std::u16string& text) {
  strings_.push_back(text);
  return GetCount();
}

void CSkinListStatic::ResetContent() {
  strings_.clear();
  selected_ = -1;
  SetText(u"");
}

int32_t CSkinListStatic::SetCurSel(int32_t index) {
  if (index < 0 || index >= GetCount()) {
    selected_ = -1;
    SetText(u"");
    return -1;
  }
  selected_ = index;
  SetText(strings_[static_cast<size_t>(index)]);
  return index;
}

int32_t CSkinListStatic::SelectNext() {
  // With nothing selected (-1) the step goes to string 0; with three strings and 2 selected, 3 >=
  // 3 stops it.
  if (selected_ + 1 >= GetCount()) return 0;
  SetCurSel(selected_ + 1);
  return 1;
}

int32_t CSkinListStatic::SelectPrev() {
  if (selected_ <= 0) return 0;
  SetCurSel(selected_ - 1);
  return 1;
}

}  // namespace kinolet
