/*
 * Turns a document into a table of element records and answers cursor moves and text requests from
 * it. ParseDocument keeps its own copy of the text, and ParseElement calls itself for each child,
 * linking records by index. Index 0 is a virtual parent above the root, which is why 0 can also
 * mean "none" in the links. Records hold offsets into doc_, not text, so names and contents are
 * read from the document again when asked for. A new parse therefore makes earlier indexes
 * meaningless.
 */
#include "app_shell/shellcommon/xml_text_parser.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Outside quotes each of these is a token of its own, so "/>" is read as '/' and then '>'.
bool IsSpecial(char16_t c) { return std::u16string_view(u"<>=\\/?!").find(c) != std::u16string_view::npos; }

// Kinds of ParseNode.
constexpr int kNodeNone = 0;
constexpr int kNodeElement = 1;
constexpr int kNodeText = 2;
constexpr int kNodeBlank = 4;
constexpr int kNodeCdata = 8;
constexpr int kNodeInstruction = 16;
constexpr int kNodeComment = 32;
constexpr int kNodeDeclaration = 64;

}  // namespace

// Record 0 must exist from the start, because FindElement reads it even before the first parse.
CXmlTextParser::CXmlTextParser() : table_(8) {}

bool CXmlTextParser::ParseDocument(const char16_t* text) {
  return ParseDocument(text == nullptr ? std::u16string_view() : std::u16string_view(text));
}

bool CXmlTextParser::ParseDocument(std::u16string_view text) {
  parent_ = current_ = child_ = 0;
  currentValid_ = false;
  nextFree_ = 1;
  error_.clear();
  doc_.assign(text);
  // A first guess of one element per 64 characters; AllocElementRecord adds more when it is too
  // low. The table is not shrunk for a shorter document.
  const size_t wanted = doc_.size() / 64 + 8;
  if (table_.size() < wanted) table_.resize(wanted);
  table_[0] = XmlElemPos{};
  // Offsets are int32_t, and the limit leaves room for the small sums made with them. Both
  // refusals leave the error text empty.
  if (doc_.empty() || doc_.size() > 0x7FFFFFF0u) return false;
  const int32_t root = ParseElement(0, 0);
  if (root >= 1) {
    table_[0].firstChild = root;
    return true;
  }
  // A result of 0 means an end tag came where the root was expected, as in "</a>". ParseElement
  // does not treat that as an error itself, so the text is set here.
  if (root == 0 && error_.empty()) error_ = u"Element tag not found";
  // Record 0 served as the scan position. Clearing it and nextFree_ drops all partly read
  // elements: the finders see no root and Valid refuses every index.
  table_[0] = XmlElemPos{};
  nextFree_ = 1;
  return false;
}

// Growing moves the table, so pointers and references into it do not survive this call, nor a call
// of ParseElement. The slot is cleared because it may hold a record of an earlier document.
int32_t CXmlTextParser::AllocElementRecord() {
  if (static_cast<size_t>(nextFree_) == table_.size()) table_.resize(table_.size() + table_.size() / 2 + 1);
  table_[static_cast<size_t>(nextFree_)] = XmlElemPos{};
  return nextFree_++;
}

// Takes back the newest record only, so it has to be called before another one is allocated.
void CXmlTextParser::FreeLastElementRecord() {
  if (nextFree_ > 1) --nextFree_;
}

// Builds the error text, putting the tag in place of "%s", and returns -1 for the caller to pass
// on. The outer ParseElement calls return that -1 without setting a text, so the innermost error
// is the one reported.
int32_t CXmlTextParser::SetParseError(const char* message, int32_t, std::u16string_view tag) {
  error_.clear();
  for (const char* p = message; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      error_.append(tag);
      ++p;
    } else {
      error_.push_back(static_cast<char16_t>(*p));
    }
  }
  FreeLastElementRecord();
  return -1;
}

// Reads the token at or after t->next and moves next behind it, so repeated calls walk the
// document. start and end are both inclusive: in "<ab x='1'>" from offset 1 the tokens are ab (1
// to 2), x, =, a quoted 1 and >.
bool CXmlTextParser::NextToken(Token* t) const {
  int32_t pos = t->next;
  while (pos < Length() && IsBlank(doc_[static_cast<size_t>(pos)])) ++pos;
  if (pos >= Length()) {
    // At the end of the document start becomes Length(), which ParseElement uses to tell an
    // unfinished end tag from a wrong one.
    t->start = t->end = t->next = pos;
    t->quoted = false;
    return false;
  }
  const char16_t c = doc_[static_cast<size_t>(pos)];
  if (c == u'"' || c == u'\'') {
    const size_t close = doc_.find(c, static_cast<size_t>(pos) + 1);
    // The quotes are left out of the token. An empty value gives end = start - 1: with quotes at 5
    // and 6, start is 6 and end is 5. A quote that is never closed takes the rest of the document.
    t->start = pos + 1;
    t->quoted = true;
    if (close == std::u16string::npos) {
      t->end = Length() - 1;
      t->next = Length();
    } else {
      t->end = static_cast<int32_t>(close) - 1;
      t->next = static_cast<int32_t>(close) + 1;
    }
    return true;
  }
  t->quoted = false;
  t->start = pos;
  if (IsSpecial(c)) {
    t->end = pos;
    t->next = pos + 1;
    return true;
  }
  // A word runs up to the next blank or special character. A quote inside it does not end it,
  // since quotes count only as the first character of a token.
  int32_t e = pos;
  while (e + 1 < Length() && !IsBlank(doc_[static_cast<size_t>(e + 1)]) && !IsSpecial(doc_[static_cast<size_t>(e + 1)]))
    ++e;
  t->end = e;
  t->next = e + 1;
  return true;
}

std::u16string CXmlTextParser::GetTokenText(const Token& t) const {
  if (t.end < t.start) return {};
  return doc_.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start + 1));
}

// The name may run on behind the token only with a blank, '=', '/' or '['. The token a matches "a"
// and "a=1" but not "ab"; the token ab is longer than "a" and fails at once.
bool CXmlTextParser::TokenEquals(const Token& t, std::u16string_view name) const {
  if (t.end < t.start) return false;
  const size_t n = static_cast<size_t>(t.end - t.start + 1);
  if (n > name.size()) return false;
  if (std::u16string_view(doc_).substr(static_cast<size_t>(t.start), n) != name.substr(0, n)) return false;
  return n == name.size() || std::u16string_view(u" =/[").find(name[n]) != std::u16string_view::npos;
}

// Moves the position only on success, so a caller can go on using the old one after a failure.
bool CXmlTextParser::FindChar(int32_t* position, char16_t c) const {
  if (*position < 0 || *position >= Length()) return false;
  const size_t at = doc_.find(c, static_cast<size_t>(*position));
  if (at == std::u16string::npos) return false;
  *position = static_cast<int32_t>(at);
  return true;
}

int32_t CXmlTextParser::FindText(int32_t from, std::u16string_view what) const {
  if (from < 0 || from > Length()) return -1;
  const size_t at = doc_.find(what, static_cast<size_t>(from));
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

bool CXmlTextParser::SkipWhitespace(int32_t* position) const {
  while (*position < Length() && IsBlank(doc_[static_cast<size_t>(*position)])) ++*position;
  return *position < Length();
}

// Tells the kind of node at the position and moves behind it. For an element or kNodeNone the
// position stays where it was.
int CXmlTextParser::ParseNode(int32_t* position) const {
  const int32_t pos = *position;
  if (pos < 0 || pos >= Length()) return kNodeNone;
  if (doc_[static_cast<size_t>(pos)] != u'<') {
    int32_t p = pos;
    const bool more = SkipWhitespace(&p);
    if (!more || doc_[static_cast<size_t>(p)] == u'<') {
      *position = p;
      return kNodeBlank;
    }
    FindChar(&p, u'<') ? * position = p : * position = Length();
    return kNodeText;
  }
  if (pos + 2 >= Length()) return kNodeNone;
  const std::u16string_view rest = std::u16string_view(doc_).substr(static_cast<size_t>(pos));
  auto upTo = [&](std::u16string_view close, int kind) {
    const int32_t at = FindText(pos + 2, close);
    if (at < 0) return kNodeNone;
    *position = at + static_cast<int32_t>(close.size());
    return kind;
  };
  if (rest.substr(0, 2) == u"<?") return upTo(u"?>", kNodeInstruction);
  if (rest.substr(0, 3) == u"<![") return upTo(u"]]>", kNodeCdata);
  if (rest.substr(0, 3) == u"<!-") return upTo(u"-->", kNodeComment);
  if (rest.substr(0, 2) == u"<!") {
    Token t;
    t.next = pos + 2;
    int nesting = 0;
    // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE a [<!ENTITY e
    // "v">]> the first '>' comes at nesting 1 and is passed over. Brackets are not special
    // characters, so they are counted inside the words.
    while (NextToken(&t)) {
      if (t.quoted) continue;
      if (t.start == t.end && doc_[static_cast<size_t>(t.start)] == u'>' && nesting == 0) {
        *position = t.start + 1;
        return kNodeDeclaration;
      }
      for (int32_t i = t.start; i <= t.end; ++i) {
        if (doc_[static_cast<size_t>(i)] == u'[')
          ++nesting;
        else if (doc_[static_cast<size_t>(i)] == u']' && nesting > 0)
          --nesting;
      }
    }
    return kNodeNone;
  }
  if (rest[1] == u'/') return kNodeNone;
  return kNodeElement;
}

// Reads the next element from the parent's contentEnd on. Returns its index, 0 when the parent's
// end tag comes next, or -1 with the error text set. In "<a><b/></a>" a has tagEnd 2 and scans
// from 3; b ends at 6, so a goes on at 7, finds "</" there and ends at 10.
int32_t CXmlTextParser::ParseElement(int32_t parent, int depth) {
  const int32_t self = AllocElementRecord();
  table_[static_cast<size_t>(self)].start = table_[static_cast<size_t>(parent)].contentEnd;
  table_[static_cast<size_t>(self)].parent = parent;
  if (depth > kMaxDepth) return SetParseError("Elements nested too deeply", self, {});

  Token name;
  for (;;) {
    int32_t lt = table_[static_cast<size_t>(parent)].contentEnd;
    if (!FindChar(&lt, u'<')) return SetParseError("Element tag not found", self, {});
    // Text before the '<' is passed over here, and the parent's position stays on the '<', so that
    // its end tag can be read from there once the children are done.
    table_[static_cast<size_t>(parent)].contentEnd = lt;
    name = Token{};
    name.next = lt + 1;
    if (!NextToken(&name)) return SetParseError("Abrupt end within tag", self, {});
    if (name.quoted) return SetParseError("Tag starts with quote", self, {});
    const char16_t first = doc_[static_cast<size_t>(name.start)];
    if (name.start == name.end && (first == u'!' || first == u'?')) {
      int32_t after = lt;
      const int kind = ParseNode(&after);
      if (kind == kNodeInstruction || kind == kNodeComment || kind == kNodeCdata || kind == kNodeDeclaration) {
        table_[static_cast<size_t>(parent)].contentEnd = after;
        continue;
      }
      // Reached when a section is not closed, or when a blank stands between '<' and the mark.
      return SetParseError("Invalid node", self, {});
    }
    if (name.start == name.end && first == u'/') {
      // The end tag belongs to the parent. The record taken for a possible child is still the
      // newest one, so it can be given back.
      FreeLastElementRecord();
      return 0;
    }
    table_[static_cast<size_t>(self)].start = lt;
    break;
  }
  const std::u16string tag = GetTokenText(name);
  // The tag ends at the first '>' outside a quoted attribute value.
  int32_t tagEnd = -1;
  for (Token t = name; NextToken(&t);) {
    if (!t.quoted && t.start == t.end && doc_[static_cast<size_t>(t.start)] == u'>') {
      tagEnd = t.start;
      break;
    }
  }
  if (tagEnd < 0) return SetParseError("End of tag not found", self, tag);
  // Valid only up to the child loop, whose calls may move the table.
  XmlElemPos* rec = &table_[static_cast<size_t>(self)];
  rec->tagEnd = tagEnd;
  if (doc_[static_cast<size_t>(tagEnd - 1)] == u'/') {
    rec->contentEnd = tagEnd - 1;
    // end == tagEnd marks an element without content, and GetElementText relies on it.
    rec->end = tagEnd;
    return self;
  }
  rec->contentEnd = tagEnd + 1;
  int32_t previous = 0;
  for (;;) {
    const int32_t child = ParseElement(self, depth + 1);
    if (child < 0) return -1;
    if (child == 0) break;
    XmlElemPos& me = table_[static_cast<size_t>(self)];  // the table may have grown
    if (previous == 0)
      me.firstChild = child;
    else
      table_[static_cast<size_t>(previous)].nextSibling = child;
    previous = child;
    // The next search must start behind the whole child, or the child's own tags would be read
    // again as children of this element.
    me.contentEnd = table_[static_cast<size_t>(child)].end + 1;
  }
  int32_t lt = table_[static_cast<size_t>(self)].contentEnd;
  if (!FindChar(&lt, u'<')) return SetParseError("End tag of %s element not found", self, tag);
  table_[static_cast<size_t>(self)].contentEnd = lt;
  Token t;
  t.next = lt + 1;
  if (!NextToken(&t) || t.quoted || t.start != t.end || doc_[static_cast<size_t>(t.start)] != u'/')
    return SetParseError("Expecting end tag of element %s", self, tag);
  if (!NextToken(&t) || t.quoted || !TokenEquals(t, tag)) {
    if (t.start >= Length()) return SetParseError("End tag not completed for element %s", self, tag);
    return SetParseError("End tag does not correspond to %s", self, tag);
  }
  while (NextToken(&t)) {
    if (!t.quoted && t.start == t.end && doc_[static_cast<size_t>(t.start)] == u'>') {
      table_[static_cast<size_t>(self)].end = t.start;
      return self;
    }
  }
  return SetParseError("End tag not completed for element %s", self, tag);
}

// Searches behind the sibling "after", or from the parent's first child when that is 0. Parent 0
// leads to the root, and a null or empty tag accepts any element.
int32_t CXmlTextParser::FindNamedElement(int32_t parent, int32_t after, const char16_t* tag) const {
  int32_t candidate =
      after != 0 ? table_[static_cast<size_t>(after)].nextSibling : table_[static_cast<size_t>(parent)].firstChild;
  const bool any = tag == nullptr || tag[0] == 0;
  for (; candidate != 0; candidate = table_[static_cast<size_t>(candidate)].nextSibling) {
    if (any) return candidate;
    Token t;
    t.next = table_[static_cast<size_t>(candidate)].start + 1;
    if (NextToken(&t) && !t.quoted && TokenEquals(t, tag)) return candidate;
  }
  return 0;
}

// The first call after a parse starts with the root; later ones go on behind the current element
// at the same level. Success drops the chosen child, which belonged to the previous element.
bool CXmlTextParser::FindElement(const char16_t* tag) {
  if (table_[0].firstChild == 0) return false;
  const int32_t found = FindNamedElement(parent_, currentValid_ ? current_ : 0, tag);
  if (found == 0) return false;
  current_ = found;
  child_ = 0;
  currentValid_ = true;
  return true;
}

bool CXmlTextParser::FindChildElement(const char16_t* tag) {
  // Without a current element the root is taken, and it stays current even if the search for the
  // child then fails.
  if (!currentValid_ && !FindElement(nullptr)) return false;
  const int32_t found = FindNamedElement(current_, child_, tag);
  if (found == 0) return false;
  child_ = found;
  return true;
}

bool CXmlTextParser::EnterElement() {
  if (!currentValid_ || !Valid(current_) || !Valid(child_)) return false;
  parent_ = current_;
  current_ = child_;
  // With no child chosen, the next child search starts at the first one.
  child_ = 0;
  return true;
}

bool CXmlTextParser::LeaveElement() {
  if (parent_ == 0) return false;
  child_ = current_;
  current_ = parent_;
  parent_ = table_[static_cast<size_t>(current_)].parent;
  currentValid_ = true;
  return true;
}

std::u16string CXmlTextParser::GetTagName(int32_t index) const {
  if (!Valid(index)) return {};
  Token t;
  t.next = table_[static_cast<size_t>(index)].start + 1;
  return NextToken(&t) ? GetTokenText(t) : std::u16string();
}

// Returns text only for an element without child elements. A CDATA section that comes first, apart
// from blanks, is returned as it stands; otherwise the whole content is returned with its blanks
// and with entities decoded.
std::u16string CXmlTextParser::GetElementText(int32_t index) const {
  if (!Valid(index)) return {};
  const XmlElemPos& e = table_[static_cast<size_t>(index)];
  if (e.firstChild != 0 || e.end == e.tagEnd) return {};
  int32_t p = e.tagEnd + 1;
  SkipWhitespace(&p);
  static constexpr std::u16string_view kCdata = u"<![CDATA[";
  // The opening takes 9 characters and "]]>" another 3, so the shortest section reaches from p to
  // p + 11, which must lie before the end tag.
  if (std::u16string_view(doc_).substr(static_cast<size_t>(p)).starts_with(kCdata) && p + 11 < e.contentEnd) {
    const int32_t close = FindText(p + static_cast<int32_t>(kCdata.size()), u"]]>");
    if (close >= 0 && close + 3 <= e.contentEnd) {
      const int32_t from = p + static_cast<int32_t>(kCdata.size());
      return doc_.substr(static_cast<size_t>(from), static_cast<size_t>(close - from));
    }
  }
  return DecodeEntities(e.tagEnd + 1, e.contentEnd - 1);
}

// Decodes the five named entities from "from" to "to", both inclusive, and copies everything else.
// The result is not decoded again: "&amp;lt;" becomes "&lt;".
std::u16string CXmlTextParser::DecodeEntities(int32_t from, int32_t to) const {
  static constexpr struct {
    std::u16string_view name;
    char16_t c;
  } kEntities[] = {{u"lt;", u'<'}, {u"amp;", u'&'}, {u"gt;", u'>'}, {u"apos;", u'\''}, {u"quot;", u'"'}};
  std::u16string out;
  for (int32_t i = from; i <= to && i < Length(); ++i) {
    const char16_t c = doc_[static_cast<size_t>(i)];
    bool replaced = false;
    if (c == u'&') {
      for (const auto& e : kEntities) {
        const int32_t last = i + static_cast<int32_t>(e.name.size());
        if (last > to) continue;
        if (std::u16string_view(doc_).substr(static_cast<size_t>(i) + 1, e.name.size()) == e.name) {
          out.push_back(e.c);
          // last is the offset of the ';', and the loop's own step then moves behind it.
          i = last;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(c);
  }
  return out;
}
