// Fuzz target: an XML document loaded from bytes, then walked and queried.
#include <cstddef>
#include <cstdint>

#include "xmldom/xmldom.h"

namespace {

void Walk(xmldom::Node node, int depth) {
  // Limits the recursion to keep deeply nested input from exhausting the stack; nodes below level
  // 64 are not visited.
  if (depth > 64) return;
  (void)node.text();
  (void)node.baseName();
  xmldom::NamedNodeMap attributes = node.attributes();
  for (size_t i = 0; i < attributes.length(); ++i) (void)attributes.item(i).text();
  xmldom::NodeList children = node.childNodes();
  for (xmldom::Node child = children.nextNode(); child; child = children.nextNode()) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xmldom::Document doc;
  const bool loaded = doc.loadBytes(data, size);
  // A load must succeed exactly when there is a document element. A mismatch traps, which the
  // fuzzer reports as a crash.
  if (loaded != static_cast<bool>(doc.documentElement())) __builtin_trap();
  if (!loaded) return 0;
  Walk(doc.documentElement(), 0);
  (void)doc.selectNodes(u"//*[@name = $n]", {{u"n", u"IDS_OK"}}).length();
  return 0;
}
