// Fuzz target: the XML text parser on UTF-16 text (the input's bytes in pairs), with a walk
// over every element and its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app_shell/shellcommon/xml_text_parser.h"

namespace {

void Walk(CXmlTextParser& p, int depth) {
  while (p.FindChildElement(nullptr)) {
    (void)p.GetChildText();
    if (depth < 40 && p.EnterElement()) {
      Walk(p, depth + 1);
      p.LeaveElement();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size > 0 && data[0] == 0xFF) {
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  CXmlTextParser p;
  if (p.ParseDocument(text)) {
    Walk(p, 0);
    p.FindElement(u"CFGVERSION");
  } else if (!text.empty() && p.GetError().empty()) {  // every failure of a text says why
    __builtin_trap();
  }
  return 0;
}
