// CStringTable: the named texts of StringTable2.xml, one translation per language index.
#pragma once

#include <memory>
#include <vector>

#include "app_shell/lumguilib/lum_item.h"
#include "app_shell/lumguilib/xml_object.h"
#include "mfc/cstring.h"

inline constexpr int kLanguageCount = 30;
inline constexpr int kMaxStringItems = 256;

// Index of a language tag ("ENG" 0 ... "IND" 29); 0 for a name that is no tag.
int LanguageIndexOfTag(std::u16string_view tag);

class CStringItem : public CItem {
 public:
  mfc::CString m_strText[kLanguageCount];
};

class CStringTable : public CXmlObject {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  int NameToIndex(const char16_t* name) const;  // -1 when no text has the name
  // The translation, else the "ENG" one; null for an index or language out of range.
  const char16_t* GetText(int index, int language) const;

 protected:
  void ParseXmlDoc() override;

 private:
  std::vector<std::unique_ptr<CStringItem>> items_;
};
