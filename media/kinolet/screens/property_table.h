// CPropertyTable: the properties screen's two-column table with a header row and grid lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "media/kinolet/skin/control_hook.h"
#include "mfc/controls.h"

namespace kinolet {

class CPropertyTable : public mfc::CStatic, private CControlHook {
 public:
  static constexpr int32_t kRowHeight = 22;

  ~CPropertyTable() override;
  bool Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id);
  void SetFont(ce::HFONT font) { font_ = font; }
  // Deletes every column and row; then the two columns (header text, width).
  void SetColumns(std::u16string first, int32_t firstWidth, std::u16string second, int32_t secondWidth);
  void AddRow(std::u16string label, std::u16string value);
  const std::vector<std::pair<std::u16string, std::u16string>>& Rows() const { return rows_; }
  int32_t ColumnWidth(int32_t i) const { return i == 0 ? widths_[0] : widths_[1]; }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Paint();

  ce::HFONT font_{};
  std::u16string headers_[2];
  int32_t widths_[2] = {0, 0};
  std::vector<std::pair<std::u16string, std::u16string>> rows_;
};

}  // namespace kinolet
