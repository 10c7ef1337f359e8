// Text form of the registry: the cold-boot seed and the snapshot file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "ce/registry.h"
#include "platform/src/registry/registry.h"
#include "platform/src/registry/registry_key.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// A '\r' is dropped at the end only, which lets text split at '\n' have either kind of line
// ending.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // above 0x7F may have.
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at s (which starts with '"'), with \\ and \" escapes; advances s.
std::optional<std::string> ReadQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  size_t i = 1;
  while (i < s.size() && s[i] != '"') {
    // A backslash makes the next character literal, whatever it is, so \n yields the letter n. For
    // "a\"b"=1 the result is a"b and s is left at =1.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i++]);
  }
  // Without a closing quote the read fails and s has not moved.
  if (i >= s.size()) return std::nullopt;
  s.remove_prefix(i + 1);
  return out;
}

// Each byte needs exactly two digits, so "1,2" fails. Empty input gives no bytes, and a trailing
// comma is accepted: "01,ff," gives two bytes.
std::optional<std::vector<BYTE>> ReadHexBytes(std::string_view s) {
  std::vector<BYTE> bytes;
  while (true) {
    s = Trim(s);
    if (s.empty()) break;
    if (s.size() < 2) return std::nullopt;
    const int hi = HexDigit(s[0]);
    const int lo = HexDigit(s[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    s.remove_prefix(2);
    s = Trim(s);
    if (s.empty()) break;
    if (s.front() != ',') return std::nullopt;
    s.remove_prefix(1);
  }
  return bytes;
}

// Writes each unit low byte first and adds a terminator, so "A" becomes 41 00 00 00 and an empty
// text becomes 00 00.
void AppendWide(std::vector<BYTE>& out, std::u16string_view text) {
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

struct ParsedValue {
  bool remove = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Turns the part after '=' into a type and raw bytes, or nullopt if no form fits. Only the bare
// '-' sets remove, and type and data then carry nothing.
std::optional<ParsedValue> ReadValue(std::string_view s) {
  ParsedValue v;
  s = Trim(s);
  if (s == "-") {
    v.remove = true;
    return v;
  }
  if (!s.empty() && s.front() == '"') {
    auto text = ReadQuoted(s);
    // Anything after the closing quote makes the value unreadable, a ';' comment included.
    if (!text || !Trim(s).empty()) return std::nullopt;
    v.type = REG_SZ;
    AppendWide(v.data, text::ToUtf16(*text));
    return v;
  }
  if (StartsWithNoCase(s, "dword:")) {
    s = Trim(s.substr(6));
    // Eight hex digits fill a DWORD; a ninth would push the top digit out unnoticed.
    if (s.empty() || s.size() > 8) return std::nullopt;
    DWORD n = 0;
    for (char c : s) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      n = n * 16 + static_cast<DWORD>(d);
    }
    v.type = REG_DWORD;
    // Stored low byte first: 0000001e becomes 1e 00 00 00, the order FormatValue reads back.
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<BYTE>(n >> (8 * i)));
    return v;
  }
  if (StartsWithNoCase(s, "multi_sz:")) {
    s = Trim(s.substr(9));
    v.type = REG_MULTI_SZ;
    // Each string brings its own terminator from AppendWide, and the two zero bytes after the loop
    // end the list. With no strings at all, those two bytes are the whole data.
    while (!s.empty()) {
      auto text = ReadQuoted(s);
      if (!text) return std::nullopt;
      AppendWide(v.data, text::ToUtf16(*text));
      s = Trim(s);
      if (s.empty()) break;
      if (s.front() != ',') return std::nullopt;
      s = Trim(s.substr(1));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
  }
  if (StartsWithNoCase(s, "hex")) {
    s.remove_prefix(3);
    v.type = REG_BINARY;
    if (!s.empty() && s.front() == '(') {
      const size_t close = s.find(')');
      // With '(' at index 0, a ')' at index 2 to 9 means one to eight hex digits, which fit the
      // DWORD type.
      if (close == std::string_view::npos || close < 2 || close > 9) return std::nullopt;
      DWORD t = 0;
      for (char c : s.substr(1, close - 1)) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        t = t * 16 + static_cast<DWORD>(d);
      }
      v.type = t;
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') return std::nullopt;
    auto bytes = ReadHexBytes(s.substr(1));
    if (!bytes) return std::nullopt;
    v.data = std::move(*bytes);
    return v;
  }
  return std::nullopt;
}

// The inverse of ReadQuoted: it escapes just the two characters that function would otherwise
// treat specially.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The strings of wide text data when it is well formed and printable on one line.
std::optional<std::vector<std::u16string>> WideStrings(const std::vector<BYTE>& data, bool multi) {
  // A nullopt from here is not an error: FormatValue then writes the data as hex, which keeps
  // every byte.
  if (data.size() % 2 != 0 || data.size() < 2) return std::nullopt;
  std::u16string all;
  for (size_t i = 0; i < data.size(); i += 2) all.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (all.back() != 0) return std::nullopt;
  all.pop_back();
  std::vector<std::u16string> parts;
  if (!multi) {
    parts.push_back(all);
  } else {
    // A lone terminator is the empty list, which LoadText stores for "multi_sz:" with nothing
    // after it.
    if (all.empty()) return parts;
    if (all.back() != 0) return std::nullopt;
    all.pop_back();
    size_t start = 0;
    // For one\0two, seven units, the parts start at 0 and 4. The last search finds no zero, so end
    // becomes 7 and start 8, which ends the loop.
    while (start <= all.size()) {
      size_t end = all.find(u'\0', start);
      if (end == std::u16string::npos) end = all.size();
      parts.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const auto& p : parts) {
    if (!multi && p.find(u'\0') != std::u16string::npos) return std::nullopt;
    if (multi && p.empty()) return std::nullopt;
    for (char16_t c : p) {
      // Control characters such as a newline would break the one-line form, so they go to hex, as
      // do surrogates.
      if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    }
  }
  return parts;
}

// Tries the readable form for the type first and falls back to hex when the data does not fit it.
// A REG_DWORD of three bytes is therefore saved as hex(4): with its bytes intact.
std::string FormatValue(const RegValue& v) {
  std::string out = v.name.empty() ? "@=" : Quote(text::ToUtf8(v.name)) + "=";
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char buf[16];
    // The top byte is cast first because a BYTE promotes to signed int, where a shift by 24 could
    // reach the sign bit.
    const DWORD n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    return out + buf;
  }
  if (v.type == REG_SZ) {
    if (auto parts = WideStrings(v.data, false)) return out + Quote(text::ToUtf8(parts->front()));
  }
  if (v.type == REG_MULTI_SZ) {
    if (auto parts = WideStrings(v.data, true)) {
      out += "multi_sz:";
      for (size_t i = 0; i < parts->size(); ++i) {
        if (i != 0) out += ',';
        out += Quote(text::ToUtf8((*parts)[i]));
      }
      return out;
    }
  }
  char buf[16];
  if (v.type == REG_BINARY) {
    out += "hex:";
  } else {
    // The type goes into the brackets in hex, as ReadValue expects it.
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    out += buf;
  }
  for (size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.data[i]);
    out += buf;
  }
  return out;
}

// Writes a key before its children and both lists in stored order, so loading the text into an
// empty tree creates them in the same order. It takes no lock; SaveText holds mu_ around it.
void SaveKey(const RegKey& key, const std::string& path, std::string& out) {
  out += "[" + path + "]\n";
  for (const auto& v : key.values) out += FormatValue(v) + "\n";
  out += "\n";
  for (const auto& child : key.children) SaveKey(*child, path + "\\" + text::ToUtf8(child->name), out);
}

}  // namespace

// Merges the text into the present tree: keys and values it does not mention stay. The lock is
// taken for one value at a time, so other threads can see a half-loaded state; a bad line adds a
// message and loading goes on.
std::vector<std::string> Registry::LoadText(std::string_view text) {
  std::vector<std::string> messages;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::shared_ptr<RegKey> current;
  size_t line_no = 0;
  size_t pos = 0;
  // For a line joined from several, line_no is the number of its last physical line.
  auto fail = [&](const char* why) { messages.push_back("line " + std::to_string(line_no) + ": " + why); };
  while (pos < text.size()) {
    // One logical line; a trailing '\' continues it on the next line.
    std::string line;
    for (;;) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = Trim(text.substr(pos, end - pos));
      pos = end + 1;
      ++line_no;
      // Trimming came first, so blanks or '\r' after the backslash do not hide it. On the last
      // line of the text there is nothing to join, and the backslash stays.
      if (!part.empty() && part.back() == '\\' && pos < text.size()) {
        part.remove_suffix(1);
        line += part;
        continue;
      }
      line += part;
      break;
    }
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';' || s == "REGEDIT4" || StartsWithNoCase(s, "Windows Registry Editor")) continue;
    if (s.front() == '[') {
      // Cleared before any check, so values below a bad or deleted key header are reported instead
      // of landing in the previous key.
      current = nullptr;
      if (s.back() != ']') {
        fail("key line without ']'");
        continue;
      }
      s = s.substr(1, s.size() - 2);
      const bool remove = !s.empty() && s.front() == '-';
      if (remove) s.remove_prefix(1);
      const size_t sep = s.find('\\');
      const std::string_view root = s.substr(0, sep);
      const std::u16string sub = sep == std::string_view::npos ? u"" : text::ToUtf16(s.substr(sep + 1));
      HKEY root_key;
      if (root == "HKEY_LOCAL_MACHINE" || root == "HKLM") {
        root_key = HKEY_LOCAL_MACHINE;
      } else if (root == "HKEY_CURRENT_USER" || root == "HKCU") {
        root_key = HKEY_CURRENT_USER;
      } else {
        fail("unknown root key");
        continue;
      }
      if (remove) {
        // The result is ignored, so deleting a missing key gives no message. A root key alone is
        // skipped silently.
        if (!sub.empty()) DeleteKey(root_key, sub);
        continue;
      }
      HKEY h;
      if (CreateKey(root_key, sub, 0, &h, nullptr) != ERROR_SUCCESS) {
        fail("invalid key name");
        continue;
      }
      // Resolve needs the handle still open, so it comes before CloseKey. The shared pointer then
      // keeps the key node alive without a handle.
      current = Resolve(h);
      CloseKey(h);
      continue;
    }
    if (!current) {
      fail("value outside a key");
      continue;
    }
    std::u16string name;
    if (s.front() == '@') {
      s.remove_prefix(1);
    } else {
      auto quoted = ReadQuoted(s);
      if (!quoted) {
        fail("value name not quoted");
        continue;
      }
      name = text::ToUtf16(*quoted);
    }
    s = Trim(s);
    if (s.empty() || s.front() != '=') {
      fail("'=' missing");
      continue;
    }
    auto value = ReadValue(s.substr(1));
    if (!value) {
      fail("value cannot be read");
      continue;
    }
    std::lock_guard lock(mu_);
    if (value->remove) {
      // Removing a value that does not exist is no error.
      std::erase_if(current->values, [&](const RegValue& v) { return text::EqualNoCase(v.name, name); });
    } else if (name.size() > 255 || std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20; })) {
      fail("invalid value name");
    } else if (RegValue* existing = current->FindValue(name)) {
      // The existing entry keeps its position and the spelling of its name; when a name occurs
      // twice in the text, the later line wins.
      existing->type = value->type;
      existing->data = std::move(value->data);
    } else {
      current->values.push_back(RegValue{name, value->type, std::move(value->data)});
    }
  }
  return messages;
}

// Holds mu_ for the whole walk, so value changes made under that lock cannot appear half done in
// the text. LoadText skips the REGEDIT4 header.
std::string Registry::SaveText() const {
  std::lock_guard lock(mu_);
  std::string out = "REGEDIT4\n\n";
  SaveKey(*local_machine_, "HKEY_LOCAL_MACHINE", out);
  SaveKey(*current_user_, "HKEY_CURRENT_USER", out);
  return out;
}

}  // namespace ce::sim
