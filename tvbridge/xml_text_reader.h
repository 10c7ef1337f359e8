// The small XML text reader the bridge reads its configuration with: a current element and
// a found child, text of elements without children. The shared text parser of the Bluetooth
// library has the same five calls; this one stands on the platform's XML wrapper.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvbridge {

class XmlTextReader {
 public:
  XmlTextReader();
  ~XmlTextReader();
  XmlTextReader(const XmlTextReader&) = delete;
  XmlTextReader& operator=(const XmlTextReader&) = delete;

  // True when the text parsed and has a root element, which becomes the current element.
  bool ParseDocument(std::u16string_view text);
  // Finds the first child of the current element with this tag; true when found.
  bool FindChildElement(std::u16string_view tag);
  // The found child becomes the current element.
  bool EnterElement();
  // Back to the parent of the current element.
  bool LeaveElement();
  // Text of the found child when it has no child elements (entities decoded); empty otherwise.
  std::u16string GetElementText() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tvbridge
