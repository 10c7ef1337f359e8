// CItem, a named element of a layout or string table, and CLumFont, a font template.
#pragma once

#include "app_shell/lumguilib/xml_object.h"
#include "ce/gdi.h"
#include "mfc/cstring.h"

class CItem {
 public:
  CItem() = default;
  explicit CItem(const char16_t* name) : m_strName(name) {}
  CItem(const CItem&) = default;
  CItem& operator=(const CItem&) = default;
  CItem& operator=(const CItem* other) {
    m_strName = other->m_strName;
    return *this;
  }
  // Templates of every kind are owned and deleted through this base by the layout table.
  virtual ~CItem() = default;

  // Reads "name"; true when the element has it (an empty name counts).
  virtual bool AttachAttribute(const XmlAttributeMap* map);

  mfc::CString m_strName;
};

class CLumFont : public CItem {
 public:
  CLumFont() = default;
  CLumFont(const char16_t* name, ce::UINT size, const char16_t* face, ce::DWORD textColor, ce::DWORD edgeColor,
           bool edge, ce::DWORD downColor, ce::DWORD disableColor, ce::DWORD disableEdgeColor);
  CLumFont(const CLumFont&) = default;
  CLumFont& operator=(const CLumFont&) = default;
  CLumFont& operator=(const CLumFont* other) { return *this = *other; }

  // "name", "size", "face" (only when non-empty), "italic", "weight" and the five colours.
  bool AttachAttribute(const XmlAttributeMap* map) override;

  int m_nSize = 20;
  int m_nWeight = 400;
  bool m_bItalic = false;
  mfc::CString m_strFace = u"Arial";
  ce::COLORREF m_crDown = 0;
  ce::COLORREF m_crDisable = 0;
  ce::COLORREF m_crDisableEdge = 0xFFFFFF;
  ce::COLORREF m_crText = 0;
  ce::COLORREF m_crEdge = 0xFFFFFF;
  bool m_bEdge = false;
};
