/*
 * Wraps pugixml behind a UTF-16 interface: text is converted to UTF-8 for parsing, and element
 * text is converted back on the way out. Calls share two positions, the current element and the
 * child found last; ParseDocument must succeed first, then FindChildElement sets the child that
 * EnterElement or GetElementText uses.
 */
#include "tvbridge/xml_text_reader.h"

#include <pugixml.hpp>

namespace tvbridge {
namespace {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 1F600. The extra increment
      // skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form, so the replacement character
      // stands in.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    uint32_t c = b;
    size_t n = 1;
    if (b >= 0xF0 && i + 3 < text.size()) {
      // The masks also remove the sign extension that a signed char brings into the arithmetic.
      c = ((b & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
      n = 4;
    } else if (b >= 0xE0 && i + 2 < text.size()) {
      c = ((b & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
      n = 3;
    } else if (b >= 0xC0 && i + 1 < text.size()) {
      c = ((b & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      n = 2;
    } else if (b >= 0x80) {
      c = 0xFFFD;
    }
    if (c >= 0x10000) {
      // The reverse of the pairing in ToUtf8: 1F600 less 10000 is F600, which splits into D83D and
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

}  // namespace

// Both nodes are handles into doc and own nothing, so they are valid only as long as the loaded
// tree.
struct XmlTextReader::State {
  pugi::xml_document doc;
  pugi::xml_node current;
  pugi::xml_node found;
};

XmlTextReader::XmlTextReader() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State.
XmlTextReader::~XmlTextReader() = default;

bool XmlTextReader::ParseDocument(std::u16string_view text) {
  // Loading discards the old tree, so the handles are cleared first. After a failed parse they
  // stay null and the search and move calls return false.
  state_->current = {};
  state_->found = {};
  const std::string utf8 = ToUtf8(text);
  const auto result = state_->doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) return false;
  state_->current = state_->doc.document_element();
  return static_cast<bool>(state_->current);
}

// Each search starts at the first child, so keys may be asked for in any order and the first of
// several equal tags wins. A miss also clears the earlier find.
bool XmlTextReader::FindChildElement(std::u16string_view tag) {
  state_->found = {};
  if (!state_->current) return false;
  const std::string name = ToUtf8(tag);
  for (pugi::xml_node child = state_->current.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && name == child.name()) {
      state_->found = child;
      return true;
    }
  }
  return false;
}

bool XmlTextReader::EnterElement() {
  if (!state_->found) return false;
  state_->current = state_->found;
  state_->found = {};
  return true;
}

bool XmlTextReader::LeaveElement() {
  // The root element cannot be left; both positions then stay as they were.
  if (!state_->current || !state_->current.parent() || state_->current.parent().type() == pugi::node_document) {
    return false;
  }
  // The element just left becomes the found child, so EnterElement can go straight back in.
  state_->found = state_->current;
  state_->current = state_->current.parent();
  return true;
}

std::u16string XmlTextReader::GetElementText() const {
  if (!state_->found || state_->found.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
    return {};
  }
  std::string text;
  // Text split by a comment or a CDATA section is joined into one string.
  for (pugi::xml_node child = state_->found.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return FromUtf8(text);
}

}  // namespace tvbridge
