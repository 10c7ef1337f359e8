// CLayoutTable: the control and font templates of LayoutTable.xml, by name.
#pragma once

#include <memory>
#include <vector>

#include "app_shell/lumguilib/lum_item.h"
#include "app_shell/lumguilib/xml_object.h"

inline constexpr int kMaxLayoutItems = 256;

class CLayoutTable : public CXmlObject {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  CItem* GetItem(const char16_t* name) const;

 protected:
  void ParseXmlDoc() override;

 private:
  std::vector<std::unique_ptr<CItem>> items_;
};
