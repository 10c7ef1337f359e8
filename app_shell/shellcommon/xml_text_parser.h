// CXmlTextParser: a small XML reader over one UTF-16 string. One pass records every element's
// tag positions and its parent, first-child and next-sibling links; a cursor (parent, current
// element, current child) then walks them and texts are cut out on demand. Attributes are not
// read; processing instructions, comments, CDATA sections and declarations are skipped where an
// element is expected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct XmlElemPos {
  int32_t start = 0;       // the '<' of the start tag
  int32_t tagEnd = 0;      // the '>' of the start tag
  int32_t contentEnd = 0;  // the '<' of the end tag (the '/' of "/>"); the scan position while parsing
  int32_t end = 0;         // the '>' of the end tag (tagEnd for an empty element)
  int32_t reserved = 0;
  int32_t parent = 0;
  int32_t firstChild = 0;   // 0: none
  int32_t nextSibling = 0;  // 0: none
};
static_assert(sizeof(XmlElemPos) == 32);

class CXmlTextParser {
 public:
  // Deeper nesting is refused ("Elements nested too deeply"), so hostile input cannot exhaust
  // the stack.
  static constexpr int kMaxDepth = 128;

  CXmlTextParser();
  virtual ~CXmlTextParser() = default;
  CXmlTextParser(const CXmlTextParser&) = default;
  CXmlTextParser& operator=(const CXmlTextParser&) = default;

  // Replaces the document (null: empty) and parses it; the cursor goes back to the top. True
  // when a root element was parsed; otherwise GetError() tells why.
  bool ParseDocument(const char16_t* text);
  bool ParseDocument(std::u16string_view text);

  bool FindElement(const char16_t* tag);
  bool FindChildElement(const char16_t* tag);
  bool EnterElement();
  bool LeaveElement();
  std::u16string GetChildText() const { return GetElementText(child_); }
  std::u16string GetElementText(int32_t index) const;

  const std::u16string& GetError() const { return error_; }
  int32_t GetCurrent() const { return current_; }
  int32_t GetChild() const { return child_; }
  std::u16string GetTagName(int32_t index) const;

 private:
  struct Token {
    int32_t start = 0, end = -1, next = 0;
    bool quoted = false;
  };

  int32_t AllocElementRecord();
  void FreeLastElementRecord();
  int32_t SetParseError(const char* message, int32_t index, std::u16string_view tag);
  int32_t ParseElement(int32_t parent, int depth);
  int ParseNode(int32_t* position) const;
  bool NextToken(Token* token) const;
  std::u16string GetTokenText(const Token& token) const;
  bool TokenEquals(const Token& token, std::u16string_view name) const;
  int32_t FindNamedElement(int32_t parent, int32_t after, const char16_t* tag) const;
  bool FindChar(int32_t* position, char16_t c) const;
  int32_t FindText(int32_t from, std::u16string_view what) const;  // -1 when missing
  bool SkipWhitespace(int32_t* position) const;
  std::u16string DecodeEntities(int32_t from, int32_t to) const;
  bool Valid(int32_t index) const { return index > 0 && index < nextFree_; }
  int32_t Length() const { return static_cast<int32_t>(doc_.size()); }

  std::u16string doc_;
  std::u16string error_;
  std::vector<XmlElemPos> table_;
  int32_t parent_ = 0, current_ = 0, child_ = 0;
  int32_t nextFree_ = 1;
  bool currentValid_ = false;
};
