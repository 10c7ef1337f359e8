/*
 * Parses text files of bracketed sections into nodes, for skins and for key maps. Load reads the
 * whole file, LoadText drops the old nodes, and ForEachLine feeds each usable line either to a new
 * node or, as a key, to the latest one. Both readers own their nodes through untyped pointers in
 * nodes_, so each class clears and searches with its own node type, and node pointers handed out
 * die with the next Clear.
 */
#include "media/kinolet/skin/skin_file.h"

#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

// Reads leading digits and stops at the first other character: "12abc" gives 12, and empty text
// gives 0.
int32_t Decimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Capping at every digit keeps v from overflowing however long the number is. The cap is one
    // above INT32_MAX so that the lowest negative value can be reached: "-99999999999" gives
    // -2147483648, and without the sign 2147483647.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t Hex(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  uint32_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      break;
    // Each digit pushes the older ones up, so just the last eight count: "0x123456789" gives
    // 0x23456789.
    v = (v << 4) | d;
  }
  return static_cast<int32_t>(v);
}

// Anything but a positive number is off: "2" gives 1, while "-1" and "yes" give 0.
int32_t Flag(std::string_view s) { return Decimal(s) > 0 ? 1 : 0; }

int32_t Colour(std::string_view s) {
  // An x as the second character selects hexadecimal, so "0xFF" and "255" give the same value.
  if (s.size() >= 2 && (s[1] == 'x' || s[1] == 'X')) return Hex(s);
  return Decimal(s);
}

// The file's 0 and 1 stand for weights 400 and 900; other numbers are weights themselves, so 700
// stays 700.
int32_t Weight(std::string_view s) {
  const int32_t v = Decimal(s);
  if (v == 0) return 400;
  if (v == 1) return 900;
  return v;
}

// The value of `key` on the line, or false when the line does not start with it.
bool Match(std::string_view line, std::string_view key, std::string_view& value) {
  if (line.size() < key.size() || line.compare(0, key.size(), key) != 0) return false;
  value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view();
  return true;
}

bool IsComment(char c) { return c == ';' || c == '\\'; }

// Match compares just the start of the line and drops one character after the key, so a longer key
// must be tested before a shorter one that begins it. Were TTText tested before TTTextID,
// "TTTextID=12" would become the tool tip text "D=12". Unknown keys are ignored.
void ApplySkinKey(SkinNode& n, std::string_view line) {
  std::string_view v;
  if (Match(line, "ImageFile", v))
    n.imageFile = FromAnsi(v);
  else if (Match(line, "ThumbFile", v))
    n.thumbFile = FromAnsi(v);
  else if (Match(line, "X", v))
    n.x = Decimal(v);
  else if (Match(line, "Y", v))
    n.y = Decimal(v);
  else if (Match(line, "Width", v))
    n.width = Decimal(v);
  else if (Match(line, "Height", v))
    n.height = Decimal(v);
  else if (Match(line, "Horizon", v))
    n.horizontal = Flag(v);
  else if (Match(line, "TextColor", v))
    n.textColor = static_cast<uint32_t>(Colour(v));
  else if (Match(line, "BKColor", v))
    n.bkColor = static_cast<uint32_t>(Colour(v));
  else if (Match(line, "TextPos", v))
    n.textPos = Colour(v);
  else if (Match(line, "Transparent", v))
    n.transparent = Decimal(v);
  else if (Match(line, "FontName", v))
    n.fontName = FromAnsi(v);
  else if (Match(line, "FontSize", v))
    n.fontSize = Decimal(v);
  else if (Match(line, "FontBold", v))
    n.fontWeight = Weight(v);
  else if (Match(line, "FontItalic", v))
    n.italic = Flag(v);
  else if (Match(line, "TextID", v))
    n.textId = Decimal(v);
  else if (Match(line, "ShowWindow", v))
    n.showWindow = Flag(v);
  else if (Match(line, "Region", v))
    n.region = Flag(v);
  else if (Match(line, "KeyColor", v))
    n.keyColor = static_cast<uint32_t>(Colour(v));
  else if (Match(line, "TTTextID", v))
    n.toolTipTextId = Decimal(v);
  else if (Match(line, "TTText", v))
    n.toolTipText = FromAnsi(v);
  else if (Match(line, "AutoScroll", v))
    n.autoScroll = Flag(v);
  if (Match(line, "NodeType", v)) n.nodeType = Decimal(v);
  if (Match(line, "BitmapCount", v)) n.bitmapCount = Decimal(v);
}

// The order matters as in ApplySkinKey: PrevLine before Prev, NextLine before Next, Mode2 before
// Mode. With Mode first, "Mode2=0x70" would hand "=0x70" to Hex and set mode to 0. Values are
// hexadecimal with or without 0x.
void ApplyKeyMapKey(KeyMapNode& n, std::string_view line) {
  std::string_view v;
  if (Match(line, "PrevLine", v))
    n.prevLine = Hex(v);
  else if (Match(line, "NextLine", v))
    n.nextLine = Hex(v);
  else if (Match(line, "Prev", v))
    n.prev = Hex(v);
  else if (Match(line, "Next", v))
    n.next = Hex(v);
  else if (Match(line, "Enter", v))
    n.enter = Hex(v);
  else if (Match(line, "Mode2", v))
    n.mode2 = Hex(v);
  else if (Match(line, "Mode", v))
    n.mode = Hex(v);
  else if (Match(line, "AudioMute", v))
    n.audioMute = Hex(v);
  else if (Match(line, "AudioLow", v))
    n.audioLow = Hex(v);
  else if (Match(line, "AudioLoud", v))
    n.audioLoud = Hex(v);
  else if (Match(line, "FastForward", v))
    n.fastForward = Hex(v);
  else if (Match(line, "FastRewind", v))
    n.fastRewind = Hex(v);
  else if (Match(line, "Close", v))
    n.close = Hex(v);
}

// Runs `onLine` for every usable line (more than two characters, not a comment).
template <class OnLine>
void ForEachLine(CSkinFile& reader, std::string_view text, OnLine&& onLine) {
  // One buffer serves every line and ReadLine clears it, so onLine must copy what it wants to
  // keep.
  char buffer[CSkinFile::kLineBufferSize];
  size_t offset = 0;
  for (;;) {
    const int32_t result = reader.ReadLine(buffer, CSkinFile::kLineBufferSize, text, offset);
    if (result < 0) break;
    // The result is the length plus one: "X=" gives 3 and is skipped, "X=5" gives 4 and is used.
    if (result <= 3 || IsComment(buffer[0])) continue;
    onLine(std::string_view(buffer, static_cast<size_t>(result - 1)));
  }
}

}  // namespace

// Strips every bracket at the outer ends, so "[[Play]]" and "[Play]" both give "Play"; brackets
// inside the name stay.
std::u16string StripNodeBrackets(std::u16string_view name) {
  while (!name.empty() && name.front() == u'[') name.remove_prefix(1);
  while (!name.empty() && name.back() == u']') name.remove_suffix(1);
  return std::u16string(name);
}

CSkinFile::CSkinFile() : nodes_(16) {}

CSkinFile::~CSkinFile() {
  // Clear through this class: a derived reader has cleared its own nodes already.
  CSkinFile::Clear();
}

bool CSkinFile::ReadWhole(const char16_t* path, std::string& out) {
  if (path == nullptr) return false;
  const ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    // A failed read ends the loop just as the end of the file does; the bytes read so far are kept
    // and the result is still true.
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    out.append(chunk, got);
    // Tested after the append, so out can exceed the limit by up to one chunk.
    if (out.size() > kMaxFileBytes) break;
  }
  ce::CloseHandle(file);
  return true;
}

// Returns the stored length plus one, so an empty line gives 1 and stays distinct from the -1 at
// the end. Only "\r\n" ends a line; a lone '\r' or '\n' is kept as an ordinary character.
int32_t CSkinFile::ReadLine(char* buffer, int32_t size, std::string_view text, size_t& offset) {
  if (buffer == nullptr || size < 3) return -1;
  std::memset(buffer, 0, static_cast<size_t>(size));
  // Two bytes stay zero from the memset, so the line is always terminated: a size of 100 stores at
  // most 98 characters.
  const size_t limit = static_cast<size_t>(size) - 2;
  size_t length = 0;
  while (offset < text.size()) {
    const char c = text[offset++];
    if (c == '\r' && offset < text.size() && text[offset] == '\n') {
      ++offset;
      return static_cast<int32_t>(length + 1);
    }
    // Past the limit the rest of an over-long line is skipped.
    if (length < limit) buffer[length++] = c;
  }
  return -1;
}

void CSkinFile::Clear() {
  // The cast gives delete the real type, so the strings in the node are destroyed too.
  for (int32_t i = 0; i < nodes_.count(); ++i) delete static_cast<SkinNode*>(nodes_.GetAt(i));
  nodes_.RemoveAll();
}

bool CSkinFile::Load(const char16_t* path) {
  std::string text;
  // A file that cannot be opened leaves the nodes of the previous load in place, since clearing
  // happens in LoadText.
  if (!ReadWhole(path, text)) return false;
  LoadText(text);
  return true;
}

void CSkinFile::LoadText(std::string_view text) {
  Clear();
  SkinNode* current = nullptr;
  ForEachLine(*this, text, [&](std::string_view line) {
    // A line starting with '[' opens a node whose name keeps its brackets. Key lines before the
    // first such line have no node and are dropped.
    if (line.front() == '[') {
      current = new SkinNode;
      current->name = FromAnsi(line);
      nodes_.Add(current);
    } else if (current != nullptr) {
      ApplySkinKey(*current, line);
    }
  });
}

// Takes the bare name and adds the brackets itself. Among nodes of the same name the first in the
// file wins; the reader keeps ownership of the result.
SkinNode* CSkinFile::FindNode(std::u16string_view name) const {
  const std::u16string wanted = u"[" + std::u16string(name) + u"]";
  for (int32_t i = 0; i < nodes_.count(); ++i) {
    auto* node = static_cast<SkinNode*>(nodes_.GetAt(i));
    if (node->name == wanted) return node;
  }
  return nullptr;
}

// Must empty nodes_ before the base destructor runs, which would delete these entries as SkinNode.
CKeyMapFile::~CKeyMapFile() { CKeyMapFile::Clear(); }

void CKeyMapFile::Clear() {
  for (int32_t i = 0; i < nodes_.count(); ++i) delete static_cast<KeyMapNode*>(nodes_.GetAt(i));
  nodes_.RemoveAll();
}

bool CKeyMapFile::Load(const char16_t* path) {
  std::string text;
  if (!ReadWhole(path, text)) return false;
  LoadText(text);
  return true;
}

void CKeyMapFile::LoadText(std::string_view text) {
  Clear();
  KeyMapNode* current = nullptr;
  // Same scheme as the skin reader, but the nodes are KeyMapNode and the keys go to
  // ApplyKeyMapKey.
  ForEachLine(*this, text, [&](std::string_view line) {
    if (line.front() == '[') {
      current = new KeyMapNode;
      current->name = FromAnsi(line);
      nodes_.Add(current);
    } else if (current != nullptr) {
      ApplyKeyMapKey(*current, line);
    }
  });
}

KeyMapNode* CKeyMapFile::FindNode(std::u16string_view name) const {
  const std::u16string wanted = u"[" + std::u16string(name) + u"]";
  for (int32_t i = 0; i < nodes_.count(); ++i) {
    // Needs its own search because the stored pointers carry no type; the base version would read
    // them as SkinNode.
    auto* node = static_cast<KeyMapNode*>(nodes_.GetAt(i));
    if (node->name == wanted) return node;
  }
  return nullptr;
}

}  // namespace kinolet
