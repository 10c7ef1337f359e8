/*
 * Loads one operator profile into values_. The file is read under a size limit, its bytes are
 * turned into UTF-16, and the XML parser is then asked for nine elements. CFGVERSION and PROJECT
 * must be read first, because the text of PROJECT is itself the tag of the element that holds the
 * other seven.
 */
#include "bluetooth/pairlink/cfg_info.h"

#include "bluetooth/pairlink/bt_store.h"
#include "app_shell/shellcommon/xml_text_parser.h"
#include "ce/codepage.h"
#include "ce/loader.h"

namespace {

std::u16string DecodeFile(std::string_view bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    // Byte pairs are joined low byte first, so 41 00 gives U+0041; an odd byte at the end is
    // ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
  }
  if (bytes.empty()) return text;
  // The first call only measures. As the length is passed explicitly, n includes no terminating
  // zero and the text needs no trimming.
  const int n = ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return text;
  text.resize(static_cast<size_t>(n));
  ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

}  // namespace

int CCfgInfo::ReadConfigFile(const char16_t* path, bool relative) {
  if (path == nullptr) return 0;
  std::u16string full;
  if (relative) {
    ce::WCHAR module[261] = {};
    ce::GetModuleFileName(ce::HMODULE{}, module, 260);
    full = module;
    const size_t slash = full.rfind(u'\\');
    // The backslash is kept so that path can be appended directly; without one, path is used as it
    // stands.
    full = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
  }
  full += path;
  // One byte more than the limit is requested, so an oversized file can be told from one of
  // exactly 64 KiB.
  const auto bytes = pairlink::ReadDeviceFile(full, kMaxFileBytes + 1);
  if (!bytes || bytes->size() > kMaxFileBytes) return 0;
  return ReadConfigBytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

int CCfgInfo::ReadConfigBytes(std::string_view bytes) {
  CXmlTextParser xml;
  if (!xml.ParseDocument(DecodeFile(bytes))) return 0;
  if (!xml.FindChildElement(u"CFGVERSION")) return 0;
  values_[CFGVERSION] = xml.GetChildText();
  if (!xml.FindChildElement(u"PROJECT")) return 0;
  values_[PROJECT] = xml.GetChildText();
  if (values_[PROJECT].empty() || !xml.FindChildElement(values_[PROJECT].c_str()) || !xml.EnterElement()) return 0;
  static constexpr struct {
    Field field;
    const char16_t* tag;
  } kInside[] = {{VERSION, u"VERSION"},          {OPERATORNAME, u"OPERATORNAME"}, {APN, u"APN"},
                 {PHONENUMBER, u"PHONENUMBER"},  {USERNAME, u"USERNAME"},         {PASSWORD, u"PASSWORD"},
                 {ATINITSTRING, u"ATINITSTRING"}};
  for (const auto& f : kInside) {
    if (!xml.FindChildElement(f.tag)) return 0;
    values_[f.field] = xml.GetChildText();
    // The next one is searched from the project element's first child again.
    xml.LeaveElement();
    xml.EnterElement();
  }
  return 1;
}
