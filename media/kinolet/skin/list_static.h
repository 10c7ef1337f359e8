// CSkinListStatic: a skinned text that steps through a list of strings (the settings screen's
// list-statics); no wrap at either end.
#pragma once

#include <string>
#include <vector>

#include "media/kinolet/skin/text_static.h"

namespace kinolet {

class CSkinListStatic : public CSkinTextStatic {
 public:
  int32_t AddString(const std::u16string& text);  // the new count
  void ResetContent();
  // -1 (and an empty text) for an index outside the list.
  int32_t SetCurSel(int32_t index);
  int32_t GetCurSel() const { return selected_; }
  int32_t SelectNext();  // 1 when it moved
  int32_t SelectPrev();
  int32_t GetCount() const { return static_cast<int32_t>(strings_.size()); }

 private:
  std::vector<std::u16string> strings_;
  int32_t selected_ = -1;
};

}  // namespace kinolet
