/*
 * Builds control and font templates from a two-level XML document, groups with elements inside
 * them, and finds them by name. Each element's tag picks the class, the new object reads its own
 * attributes, and the table keeps it in document order. Groups don't affect lookup: all templates
 * share one flat list.
 */
#include "app_shell/lumguilib/layout_table.h"

#include <string_view>

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/lum_list_box.h"
#include "app_shell/lumguilib/lum_list_item.h"
#include "app_shell/lumguilib/lum_list_view.h"
#include "ce/kernel.h"

namespace {

std::unique_ptr<CItem> NewTemplate(std::u16string_view element) {
  if (element == u"button") return std::make_unique<CLumButton>();
  if (element == u"font") return std::make_unique<CLumFont>();
  if (element == u"listbox") return std::make_unique<CLumListBox>();
  if (element == u"listview") return std::make_unique<CLumListView>();
  if (element == u"listitems") return std::make_unique<CLumListItem>();
  if (element == u"static") return std::make_unique<CLumCtl>();
  return nullptr;
}

}  // namespace

void CLayoutTable::ParseXmlDoc() {
  if (!document_) return;
  xmldom::NodeList groups = document_->selectSingleNode(u"LayoutTable").childNodes();
  groups.reset();
  for (XmlNode group = groups.nextNode(); group; group = groups.nextNode()) {
    if (!group.isElement() || group.attributes().length() == 0) continue;
    const XmlAttributeMap groupAttributes = group.attributes();
    mfc::CString groupName;
    // A group without a name ends the whole read, but templates already stored stay usable.
    if (!GetAttribute(u"name", &groupAttributes, &groupName)) return;
    xmldom::NodeList nodes = group.childNodes();
    nodes.reset();
    for (XmlNode node = nodes.nextNode(); node; node = nodes.nextNode()) {
      mfc::CString element;
      GetXmlBaseName(node, &element);
      // Text nodes and unknown tags give null and are passed over, so they don't stop the read.
      std::unique_ptr<CItem> item = node.isElement() ? NewTemplate(element.str()) : nullptr;
      if (!item) continue;
      const XmlAttributeMap attributes = node.attributes();
      // Attributes are read before the limit is checked, because the message below prints the name
      // they set.
      if (!item->AttachAttribute(&attributes)) continue;
      if (Count() >= kMaxLayoutItems) {
        ce::NKDbgPrintfW(u"LumGuiLib: more than %d layout templates; \"%s\" skipped\r\n", kMaxLayoutItems,
                         item->m_strName.GetString());
        continue;
      }
      items_.push_back(std::move(item));
    }
  }
}

// The table keeps ownership. Later additions don't move the object, since the vector holds
// pointers; of two equal names the first is found.
CItem* CLayoutTable::GetItem(const char16_t* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& item : items_) {
    if (item->m_strName == name) return item.get();
  }
  return nullptr;
}
