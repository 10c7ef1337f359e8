// CDialogProperty: one file's properties as a two-column table, closed by 1000.
#pragma once

#include <string>
#include <vector>

#include "media/kinolet/screens/property_table.h"
#include "media/kinolet/screens/property_texts.h"
#include "media/kinolet/skin/dialog_skin.h"

namespace kinolet {

class CDialogProperty : public CDialogSkin {
 public:
  static constexpr ce::UINT kTemplateId = 107;
  static constexpr ce::UINT kListProp = 1060;

  explicit CDialogProperty(mfc::CWnd* parent = nullptr);
  ~CDialogProperty() override;

  // Stores the path and gathers what the table shows, at once.
  void SetFile(const std::u16string& path);
  const std::vector<PropertyRow>& Rows() const { return rows_; }
  const CPropertyTable& Table() const { return table_; }

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  int32_t UpdateLanguage() override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  std::u16string path_;
  std::vector<PropertyRow> rows_;
  CPropertyTable table_;
  ce::HFONT font_{};
};

}  // namespace kinolet
