/*
 * Fills named items and font templates from the attributes of a layout element. CLumFont reads the
 * name through its base and returns that result as its own, so only a missing name makes the read
 * report false; the other attributes are optional.
 */
#include "app_shell/lumguilib/lum_item.h"

bool CItem::AttachAttribute(const XmlAttributeMap* map) { return CXmlObject::GetAttribute(u"name", map, &m_strName); }

// Weight and italic are not parameters and keep their defaults, 400 and upright.
CLumFont::CLumFont(const char16_t* name, ce::UINT size, const char16_t* face, ce::DWORD textColor, ce::DWORD edgeColor,
                   bool edge, ce::DWORD downColor, ce::DWORD disableColor, ce::DWORD disableEdgeColor)
    : CItem(name),
      m_nSize(static_cast<int>(size)),
      m_strFace(face),
      m_crDown(downColor),
      m_crDisable(disableColor),
      m_crDisableEdge(disableEdgeColor),
      m_crText(textColor),
      m_crEdge(edgeColor),
      m_bEdge(edge) {}

bool CLumFont::AttachAttribute(const XmlAttributeMap* map) {
  const bool named = CItem::AttachAttribute(map);
  // The local starts at the present size, so that value goes back if the call stores nothing.
  unsigned int size = static_cast<unsigned int>(m_nSize);
  CXmlObject::GetAttribute(u"size", map, &size);
  m_nSize = static_cast<int>(size);
  mfc::CString face;
  if (CXmlObject::GetAttribute(u"face", map, &face) && !face.IsEmpty()) m_strFace = face;
  CXmlObject::GetAttribute(u"italic", map, &m_bItalic);
  CXmlObject::GetAttribute(u"weight", map, &m_nWeight);
  CXmlObject::GetAttributeHex(u"textcolor", map, &m_crText);
  CXmlObject::GetAttributeHex(u"downcolor", map, &m_crDown);
  CXmlObject::GetAttributeHex(u"disablecolor", map, &m_crDisable);
  CXmlObject::GetAttributeHex(u"edgecolor", map, &m_crEdge);
  CXmlObject::GetAttributeHex(u"disableedgecolor", map, &m_crDisableEdge);
  CXmlObject::GetAttribute(u"edge", map, &m_bEdge);
  return named;
}
