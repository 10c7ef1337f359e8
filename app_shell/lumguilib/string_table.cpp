/*
 * Turns an XML tree of named texts into a list and answers lookups in it. ParseXmlDoc appends one
 * item per accepted element; its position is the index that NameToIndex finds and GetText takes.
 * Languages are numbered by their place in the tag list, and slot 0 doubles as the fallback for an
 * empty translation.
 */
#include "app_shell/lumguilib/string_table.h"

#include "ce/kernel.h"

namespace {

// The order is the numbering: FRA is 1 and NLD is 5, so moving a tag would shift the meaning of
// stored language numbers.
constexpr const char16_t* kLanguageTags[kLanguageCount] = {
    u"ENG", u"FRA", u"DEU", u"ITA", u"ESP", u"NLD", u"PTG", u"DAN", u"SVE", u"NOR",
    u"FIN", u"ELL", u"TRK", u"CSY", u"PLK", u"HUN", u"RUS", u"ARA", u"SKY", u"SLV",
    u"HRV", u"ROM", u"BGR", u"PTB", u"JPN", u"CHT", u"CHS", u"THA", u"MSL", u"IND"};

}  // namespace

int LanguageIndexOfTag(std::u16string_view tag) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (tag == kLanguageTags[i]) return i;
  }
  return 0;
}

void CStringTable::ParseXmlDoc() {
  if (!document_) return;
  xmldom::NodeList texts = document_->selectSingleNode(u"StringTable").childNodes();
  texts.reset();
  for (XmlNode node = texts.nextNode(); node; node = texts.nextNode()) {
    if (!node.isElement() || node.attributes().length() == 0) continue;
    const XmlAttributeMap attributes = node.attributes();
    mfc::CString name;
    if (!GetAttribute(u"name", &attributes, &name)) return;
    if (Count() >= kMaxStringItems) {
      ce::NKDbgPrintfW(u"LumGuiLib: more than %d texts; \"%s\" skipped\r\n", kMaxStringItems, name.GetString());
      continue;
    }
    auto item = std::make_unique<CStringItem>();
    item->m_strName = name;
    // A text with an empty name still takes an index, but its translations are not read.
    if (!name.IsEmpty()) {
      xmldom::NodeList translations = node.childNodes();
      translations.reset();
      for (XmlNode t = translations.nextNode(); t; t = translations.nextNode()) {
        mfc::CString tag, text;
        GetXmlBaseName(t, &tag);
        GetXmlText(t, &text);
        item->m_strText[LanguageIndexOfTag(tag)] = text;
      }
    }
    items_.push_back(std::move(item));
  }
}

int CStringTable::NameToIndex(const char16_t* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)]->m_strName == name) return i;
  }
  return -1;
}

const char16_t* CStringTable::GetText(int index, int language) const {
  if (index < 0 || index >= Count() || language < 0 || language >= kLanguageCount) return nullptr;
  const CStringItem& item = *items_[static_cast<size_t>(index)];
  const mfc::CString& text = item.m_strText[language];
  // The pointer is into the table's own string, so it must not outlive the table. When ENG is
  // empty too, the result is an empty string, not null.
  return text.IsEmpty() ? item.m_strText[0].GetString() : text.GetString();
}
