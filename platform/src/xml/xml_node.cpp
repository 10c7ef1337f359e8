/*
 * Gives read access to a pugixml tree with UTF-16 names and text, converting from and to pugixml's
 * UTF-8. A Node carries the shared document with a tree node or, for an attribute, the owning
 * element plus the attribute. Both XPath selections go through Compile, and an expression that
 * cannot be used gives an empty result instead of an exception. Attribute lookups walk the
 * element's attribute list on each call.
 */
#include <optional>

#include "platform/src/text/utf.h"
#include "xmldom/xmldom.h"

namespace xmldom {

namespace {

using ce::text::ToUtf16;
using ce::text::ToUtf8;

// Cuts after the first colon: "a:b" gives "b", and a name without a colon comes back whole. The
// result points into the argument's characters.
std::u16string_view WithoutPrefix(std::u16string_view name) {
  const size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

// Gathers text and CDATA at any depth in document order, so <a>x<b>y</b>z</a> gives "xyz".
void AppendText(pugi::xml_node node, std::string& out) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    out += node.value();
    return;
  }
  for (pugi::xml_node child : node.children()) AppendText(child, out);
}

// Compiles an expression with its variables bound; nullopt when it is malformed or names
// a variable that is not bound (pugixml reports both as exceptions).
std::optional<pugi::xpath_query> Compile(std::u16string_view xpath, XPathVariables variables,
                                         pugi::xpath_variable_set& set) {
  try {
    for (const XPathVariable& v : variables) {
      // Every value is bound as an XPath string. A name given twice keeps the later value.
      if (!set.set(ToUtf8(v.name).c_str(), ToUtf8(v.value).c_str())) return std::nullopt;
    }
    // The compiled query refers to the variables in set, which is why the caller owns the set and
    // must keep it alive as long as the query.
    pugi::xpath_query query(ToUtf8(xpath).c_str(), &set);
    if (!query) return std::nullopt;
    return query;
  } catch (const pugi::xpath_exception&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

bool Node::isElement() const { return !attribute_ && node_.type() == pugi::node_element; }

std::u16string Node::nodeName() const {
  if (attribute_) return ToUtf16(attribute_.name());
  return ToUtf16(node_.name());
}

// The temporary from nodeName() lives until the end of this expression, so the view into it is
// copied in time.
std::u16string Node::baseName() const { return std::u16string(WithoutPrefix(nodeName())); }

std::u16string Node::text() const {
  if (attribute_) return ToUtf16(attribute_.value());
  std::string out;
  AppendText(node_, out);
  return ToUtf16(out);
}

NodeList Node::childNodes() const {
  std::vector<Node> nodes;
  if (!attribute_) {
    for (pugi::xml_node child : node_.children()) nodes.push_back(Node(doc_, child));
  }
  return NodeList(std::move(nodes));
}

NamedNodeMap Node::attributes() const {
  if (!isElement()) return NamedNodeMap();
  return NamedNodeMap(doc_, node_);
}

Node Node::selectSingleNode(std::u16string_view xpath, XPathVariables variables) const {
  if (!node_ || attribute_) return Node();
  // Declared before the query, so it is destroyed after it.
  pugi::xpath_variable_set set;
  const auto query = Compile(xpath, variables, set);
  // An expression that yields a number, string or boolean, such as count(//a), selects nothing.
  if (!query || query->return_type() != pugi::xpath_type_node_set) return Node();
  try {
    const pugi::xpath_node found = query->evaluate_node(node_);
    if (!found) return Node();
    return found.attribute() ? Node(doc_, found.parent(), found.attribute()) : Node(doc_, found.node());
  } catch (const pugi::xpath_exception&) {
    return Node();
  }
}

NodeList Node::selectNodes(std::u16string_view xpath, XPathVariables variables) const {
  if (!node_ || attribute_) return NodeList();
  pugi::xpath_variable_set set;
  const auto query = Compile(xpath, variables, set);
  if (!query || query->return_type() != pugi::xpath_type_node_set) return NodeList();
  std::vector<Node> nodes;
  try {
    // Nodes stay in the order pugixml returns them, which need not be document order;
    // evaluate_node in selectSingleNode picks the first in document order.
    const pugi::xpath_node_set found = query->evaluate_node_set(node_);
    for (const pugi::xpath_node& n : found) {
      nodes.push_back(n.attribute() ? Node(doc_, n.parent(), n.attribute()) : Node(doc_, n.node()));
    }
  } catch (const pugi::xpath_exception&) {
    return NodeList();
  }
  return NodeList(std::move(nodes));
}

size_t NamedNodeMap::length() const {
  size_t n = 0;
  for (pugi::xml_attribute a = element_.first_attribute(); a; a = a.next_attribute()) ++n;
  return n;
}

Node NamedNodeMap::item(size_t index) const {
  for (pugi::xml_attribute a = element_.first_attribute(); a; a = a.next_attribute()) {
    // The index counts down to zero along the list; one past the end falls through to the empty
    // node.
    if (index-- == 0) return Node(doc_, element_, a);
  }
  return Node();
}

Node NamedNodeMap::getNamedItem(std::u16string_view name) const {
  const std::string wanted = ToUtf8(name);
  for (pugi::xml_attribute a = element_.first_attribute(); a; a = a.next_attribute()) {
    // Compares the full name with its prefix and case, so "id" does not find "x:id".
    if (wanted == a.name()) return Node(doc_, element_, a);
  }
  return Node();
}

}  // namespace xmldom
