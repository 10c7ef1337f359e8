/*
 * Turns attribute texts into typed values and drives the load of one XML file. The typed readers
 * share a path: Lookup fetches the text, a scanner or comparison converts it, and the result is
 * stored. Their return value reports presence only, so malformed numbers still return true.
 * Loading runs in a fixed order: CreateXmlDoc fills document_, the derived class's ParseXmlDoc
 * reads it, and CloseXmlDoc releases it.
 */
#include "app_shell/lumguilib/xml_object.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// One "%d" field from pos on; false when no digit follows. Out-of-range values saturate.
bool ScanDecimal(std::u16string_view text, size_t* pos, int* out) {
  size_t i = *pos;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    // Accumulation stops once the value is beyond the int range, so the 64-bit value cannot
    // overflow: "99999999999" stops at 9999999999 and is then held to 2147483647. The remaining
    // digits are still consumed, so that pos ends at the separator.
    if (value <= int64_t{std::numeric_limits<int32_t>::max()} + 1) value = value * 10 + (text[i] - u'0');
    ++i;
  }
  // Leaves *pos and *out untouched, so the caller's preset 0 stands.
  if (i == digits) return false;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  *out = static_cast<int>(value);
  *pos = i;
  return true;
}

// A null map, a null name and an absent attribute all give false, with text unchanged.
bool Lookup(const char16_t* name, const XmlAttributeMap* map, std::u16string* text) {
  if (map == nullptr || name == nullptr) return false;
  const XmlNode node = map->getNamedItem(name);
  if (!node) return false;
  *text = node.text();
  return true;
}

}  // namespace

// The zeros go in first, so stopping early leaves the rest defined: "10;20" reads 10, finds no
// comma and leaves 0 in the second field.
int ScanDecimalFields(std::u16string_view text, int* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0;
  size_t pos = 0;
  int read = 0;
  while (read < count) {
    if (read > 0) {
      // The comma must follow the digits directly; blanks are accepted only after it.
      if (pos >= text.size() || text[pos] != u',') break;
      ++pos;
    }
    if (!ScanDecimal(text, &pos, &out[read])) break;
    ++read;
  }
  return read;
}

int ScanHexField(std::u16string_view text, ce::DWORD* out) {
  *out = 0;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // The prefix is skipped only when a hex digit follows it. Otherwise the "0" itself is read as
  // the number and scanning stops at the x.
  if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  const size_t digits = i;
  ce::DWORD value = 0;
  // More than eight digits push the leading ones out: "123456789" gives 0x23456789.
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
    value = (value << 4) | static_cast<ce::DWORD>(HexDigit(text[i]));
  if (i == digits) return 0;
  *out = value;
  return 1;
}

// A failed load leaves loaded_ false, so the same object may try again; after a success it refuses
// for good.
bool CXmlObject::Initialize(const char16_t* filePath) {
  if (loaded_) return false;
  if (!CreateXmlDoc(filePath)) return false;
  ParseXmlDoc();
  CloseXmlDoc();
  loaded_ = true;
  return true;
}

bool CXmlObject::CreateXmlDoc(const char16_t* filePath) {
  if (filePath == nullptr) return false;
  auto document = std::make_unique<xmldom::Document>();
  // Loading must be complete when load returns, because ParseXmlDoc reads the document straight
  // away.
  document->setAsync(false);
  if (!document->load(filePath)) return false;
  // Stored only after a successful load, so a failure leaves document_ as it was.
  document_ = std::move(document);
  return true;
}

void CXmlObject::CloseXmlDoc() { document_.reset(); }

int CXmlObject::FarEdge(int position, int extent) {
  // Added in 64 bits, since 8 + 2147483647 would overflow an int; the sum 2147483655 is held to
  // 2147483647.
  const int64_t sum = int64_t{position} + extent;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, mfc::CString* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) {
    result->Empty();
    return false;
  }
  *result = mfc::CString(std::move(text));
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, mfc::CRect* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) {
    result->SetRect(0, 0, 0, 0);
    return false;
  }
  int v[4];
  // Writes all four elements whatever the text holds, so v needs no initial values.
  ScanDecimalFields(text, v, 4);
  result->SetRect(v[0], v[1], FarEdge(v[0], v[2]), FarEdge(v[1], v[3]));
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, ce::POINT* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) {
    *result = ce::POINT{0, 0};
    return false;
  }
  int v[2];
  ScanDecimalFields(text, v, 2);
  *result = ce::POINT{v[0], v[1]};
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, ce::SIZE* result) {
  std::u16string text;
  // Returns before touching the result, unlike the point and rectangle readers, so callers can
  // preset a default size.
  if (!Lookup(name, map, &text)) return false;
  int v[2];
  ScanDecimalFields(text, v, 2);
  *result = ce::SIZE{v[0], v[1]};
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, int* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) return false;
  ScanDecimalFields(text, result, 1);
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, unsigned int* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) return false;
  int value = 0;
  // Scanned as a signed int: "-1" becomes 4294967295, and anything above 2147483647 is held there.
  ScanDecimalFields(text, &value, 1);
  *result = static_cast<unsigned int>(value);
  return true;
}

bool CXmlObject::GetAttributeHex(const char16_t* name, const XmlAttributeMap* map, ce::DWORD* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) return false;
  ScanHexField(text, result);
  return true;
}

bool CXmlObject::GetAttribute(const char16_t* name, const XmlAttributeMap* map, bool* result) {
  std::u16string text;
  if (!Lookup(name, map, &text)) return false;
  *result = text == u"true";
  return true;
}

bool CXmlObject::GetXmlBaseName(const XmlNode& node, mfc::CString* result) {
  if (!node) {
    result->Empty();
    return false;
  }
  *result = mfc::CString(node.baseName());
  return true;
}

bool CXmlObject::GetXmlText(const XmlNode& node, mfc::CString* result) {
  if (!node) {
    result->Empty();
    return false;
  }
  *result = mfc::CString(node.text());
  return true;
}
