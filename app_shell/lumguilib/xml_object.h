// CXmlObject: reads one XML resource file once through the platform's DOM, and the static
// attribute and text readers that the table and control classes (and the Bluetooth library)
// use to turn attribute texts into strings, rectangles, points, sizes, numbers and flags.
#pragma once

#include <memory>

#include "ce/gdi.h"
#include "mfc/cstring.h"
#include "mfc/geometry.h"
#include "xmldom/xmldom.h"

using XmlAttributeMap = xmldom::NamedNodeMap;
using XmlNode = xmldom::Node;

class CXmlObject {
 public:
  CXmlObject() = default;
  virtual ~CXmlObject() = default;
  CXmlObject(const CXmlObject&) = delete;
  CXmlObject& operator=(const CXmlObject&) = delete;

  // Loads the file, lets ParseXmlDoc read it and releases it. False when this object has read
  // a file already, or when the file is missing or not well formed.
  bool Initialize(const char16_t* filePath);
  bool IsLoaded() const { return loaded_; }

  // Attribute readers: true when the element has the attribute. Numbers that the text does
  // not hold are read as 0. What an absent attribute leaves in *result is given per reader.
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map, mfc::CString* result);  // empty
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map,
                           mfc::CRect* result);  // "x,y,w,h"; (0,0,0,0)
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map, ce::POINT* result);  // "x,y"; (0,0)
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map, ce::SIZE* result);   // "cx,cy"; unchanged
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map, int* result);        // decimal; unchanged
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map,
                           unsigned int* result);  // decimal; unchanged
  static bool GetAttributeHex(const char16_t* name, const XmlAttributeMap* map, ce::DWORD* result);  // hex; unchanged
  static bool GetAttribute(const char16_t* name, const XmlAttributeMap* map, bool* result);  // "true"; unchanged

  // A rectangle's far edge: position plus extent, held to the int range.
  static int FarEdge(int position, int extent);

  // Element name without prefix / text of the node and its descendants; false and empty
  // for a null node.
  static bool GetXmlBaseName(const XmlNode& node, mfc::CString* result);
  static bool GetXmlText(const XmlNode& node, mfc::CString* result);

 protected:
  virtual void ParseXmlDoc() = 0;
  bool CreateXmlDoc(const char16_t* filePath);
  void CloseXmlDoc();

  std::unique_ptr<xmldom::Document> document_;  // null while no file is open

 private:
  bool loaded_ = false;
};

// Decimal and hexadecimal fields of an attribute text, read the way the C library's scanf
// reads "%d,%d" or "%X": leading blanks skipped, fields separated by single commas. Returns
// how many fields were read; the rest of `out` is set to 0.
int ScanDecimalFields(std::u16string_view text, int* out, int count);
int ScanHexField(std::u16string_view text, ce::DWORD* out);
