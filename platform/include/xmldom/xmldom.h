// XML documents: load from a device path (UTF-8 or UTF-16, with or without a byte-order
// mark), XPath look-ups with bound variables, child lists, named attributes and text.
// Nodes keep their document alive, so a node may outlive the Document it came from.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmldom {

// A value bound to "$name" in an XPath expression. Binding keeps outside text (a string
// name from another process, a file name) from ever changing what the query means.
struct XPathVariable {
  std::u16string_view name;
  std::u16string_view value;
};
using XPathVariables = std::initializer_list<XPathVariable>;

class NodeList;
class NamedNodeMap;

class Node {
 public:
  Node() = default;  // the null node: every query on it finds nothing
  explicit operator bool() const { return node_ || attribute_; }

  bool isElement() const;
  bool isAttribute() const { return static_cast<bool>(attribute_); }
  // Element or attribute name without a namespace prefix.
  std::u16string baseName() const;
  std::u16string nodeName() const;
  // The text of the node and all its descendants, joined; an attribute's value.
  std::u16string text() const;

  NodeList childNodes() const;
  NamedNodeMap attributes() const;

  // Relative to this node. A malformed expression or an unbound variable finds nothing.
  Node selectSingleNode(std::u16string_view xpath, XPathVariables variables = {}) const;
  NodeList selectNodes(std::u16string_view xpath, XPathVariables variables = {}) const;

 private:
  friend class Document;
  friend class NamedNodeMap;
  Node(std::shared_ptr<const pugi::xml_document> doc, pugi::xml_node node, pugi::xml_attribute attribute = {})
      : doc_(std::move(doc)), node_(node), attribute_(attribute) {}
  std::shared_ptr<const pugi::xml_document> doc_;
  pugi::xml_node node_;
  pugi::xml_attribute attribute_;
};

// A list with a cursor: reset() goes back before the first node, nextNode() steps on and
// returns the null node past the end.
class NodeList {
 public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
  size_t length() const { return nodes_.size(); }
  Node item(size_t index) const { return index < nodes_.size() ? nodes_[index] : Node(); }
  void reset() { cursor_ = 0; }
  Node nextNode() { return cursor_ < nodes_.size() ? nodes_[cursor_++] : Node(); }

 private:
  std::vector<Node> nodes_;
  size_t cursor_ = 0;
};

// The attributes of one element.
class NamedNodeMap {
 public:
  NamedNodeMap() = default;
  size_t length() const;
  Node item(size_t index) const;
  Node getNamedItem(std::u16string_view name) const;  // null node when there is none

 private:
  friend class Node;
  NamedNodeMap(std::shared_ptr<const pugi::xml_document> doc, pugi::xml_node element)
      : doc_(std::move(doc)), element_(element) {}
  std::shared_ptr<const pugi::xml_document> doc_;
  pugi::xml_node element_;
};

class Document {
 public:
  Document();

  // Loading is always synchronous; the switch exists for callers that turn it off.
  void setAsync(bool) {}
  // True only when the file was read and parsed in full; otherwise the document is empty
  // and lastError() says why (missing file, malformed or truncated XML).
  bool load(std::u16string_view devicePath);
  bool loadBytes(const void* data, size_t size);
  const std::string& lastError() const { return error_; }

  Node documentElement() const;
  Node selectSingleNode(std::u16string_view xpath, XPathVariables variables = {}) const;
  NodeList selectNodes(std::u16string_view xpath, XPathVariables variables = {}) const;

 private:
  Node root() const { return Node(doc_, *doc_); }
  std::shared_ptr<pugi::xml_document> doc_;
  std::string error_;
};

}  // namespace xmldom
