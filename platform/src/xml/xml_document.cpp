/*
 * Parses XML into a pugixml tree held by shared pointer and hands out nodes that share it. Loading
 * from a device path reads the bytes and passes them to the in-memory load, which accepts only a
 * tree with exactly one root element. A failed load leaves an empty document, and queries start
 * from the root node.
 */
#include "xmldom/xmldom.h"

#include "platform/src/files/whole_file.h"
#include "platform/src/text/utf.h"

namespace xmldom {

namespace {

constexpr size_t kMaxDocumentBytes = 32u << 20;

}  // namespace

Document::Document() : doc_(std::make_shared<pugi::xml_document>()) {}

bool Document::load(std::u16string_view devicePath) {
  // Replaced before the read, so a file that cannot be read does not leave the previous tree in
  // place.
  doc_ = std::make_shared<pugi::xml_document>();
  const auto bytes = ce::files::ReadWholeFile(devicePath, kMaxDocumentBytes, &error_);
  if (!bytes) return false;
  return loadBytes(bytes->data(), bytes->size());
}

bool Document::loadBytes(const void* data, size_t size) {
  // A fresh document each time: nodes of an earlier load keep the old one alive.
  doc_ = std::make_shared<pugi::xml_document>();
  error_.clear();
  if (data == nullptr || size == 0) {
    error_ = "empty document";
    return false;
  }
  const pugi::xml_parse_result result =
      doc_->load_buffer(data, size, pugi::parse_default | pugi::parse_declaration, pugi::encoding_auto);
  if (!result) {
    error_ = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    // A failed parse can leave a partial tree behind; this drops it.
    doc_->reset();
    return false;
  }
  // pugixml accepts several top-level elements, so they are counted here. The declaration node is
  // not an element and does not count.
  size_t roots = 0;
  for (pugi::xml_node n : doc_->children()) roots += n.type() == pugi::node_element;
  if (roots != 1) {
    error_ = roots == 0 ? "no root element" : "more than one root element";
    doc_->reset();
    return false;
  }
  return true;
}

Node Document::documentElement() const { return Node(doc_, doc_->document_element()); }

Node Document::selectSingleNode(std::u16string_view xpath, XPathVariables variables) const {
  return root().selectSingleNode(xpath, variables);
}

NodeList Document::selectNodes(std::u16string_view xpath, XPathVariables variables) const {
  return root().selectNodes(xpath, variables);
}

}  // namespace xmldom
