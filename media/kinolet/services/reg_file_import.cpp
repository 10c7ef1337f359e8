/*
 * Turns registry text into keys and values. Import reads the file into memory and hands it to
 * ImportText, which cuts it into lines and gives each to ImportLine; that one splits the fields,
 * opens or creates the key and writes the value. A line that cannot be used is skipped and the
 * import goes on. The exception is the version stamp: the first value line is compared with the
 * registry, and a stored number that is not older sets stopped_ and ends the import.
 */
#include "media/kinolet/services/reg_file_import.h"

#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

constexpr size_t kMaxRoot = 15;
constexpr size_t kMaxPath = 1023;
constexpr size_t kMaxName = 127;
constexpr size_t kMaxText = 255;
constexpr size_t kMaxFileBytes = 16u << 20;

std::string_view SkipSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Next comma-separated field (spaces after the comma skipped); the rest stays in `s`.
std::string_view NextField(std::string_view& s, bool& hadComma) {
  const size_t comma = s.find(',');
  std::string_view field = s.substr(0, comma);
  hadComma = comma != std::string_view::npos;
  s = hadComma ? s.substr(comma + 1) : std::string_view();
  return field;
}

std::u16string Limited(std::string_view s, size_t limit) { return FromAnsi(s.substr(0, limit)); }

// Reads digits up to the first character that does not fit and ignores the rest. 0x1F gives 31 (1,
// then 1 * 16 + 15), 12a gives 12, and -1 wraps to 0xFFFFFFFF. No digits give 0. A space before 0x
// leads to the decimal branch, which stops at the x and gives 0.
uint32_t ParseDword(std::string_view raw) {
  uint32_t v = 0;
  if (raw.size() >= 2 && raw[0] == '0' && (raw[1] == 'x' || raw[1] == 'X')) {
    for (char c : raw.substr(2)) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
  }
  raw = SkipSpaces(raw);
  bool negative = false;
  if (!raw.empty() && (raw.front() == '-' || raw.front() == '+')) {
    negative = raw.front() == '-';
    raw.remove_prefix(1);
  }
  for (char c : raw) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return negative ? 0u - v : v;
}

// Drops leading spaces and quotes, then ends at the next quote, so anything behind the closing
// quote is ignored. Without a closing quote the text runs to the end of the line.
std::string_view ParseText(std::string_view raw) {
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '"')) raw.remove_prefix(1);
  return raw.substr(0, raw.find('"'));
}

}  // namespace

bool CRegFileImport::Import(const char16_t* path, int32_t mode) {
  if (path == nullptr || mode != 1) return false;
  const ce::HANDLE file =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  std::string text;
  char chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    // A read error or the size cap ends the reading, not the import: the complete lines read so
    // far are still imported.
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    text.append(chunk, got);
    if (text.size() > kMaxFileBytes) break;
  }
  ce::CloseHandle(file);
  return ImportText(text);
}

bool CRegFileImport::ImportText(std::string_view text) {
  // These flags belong to one import, so a second run on the same object checks the stamp again.
  keepExisting_ = false;
  stampChecked_ = false;
  stopped_ = false;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    // A last line without its line end is not imported.
    if (lf == std::string_view::npos) break;
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t consumed = lf + 1;
    if (line.size() > kMaxLineBytes) {
      // Cut: the rest is read as the next line.
      line = line.substr(0, kMaxLineBytes);
      // A line of 1500 bytes is handled as one of 1023 and one of 477; the line end stays with the
      // second part.
      consumed = kMaxLineBytes;
    }
    text.remove_prefix(consumed);
    ImportLine(line);
    if (stopped_) return false;
  }
  return true;
}

bool CRegFileImport::ImportLine(std::string_view line) {
  if (line.size() < 3) return false;
  // Tested before comments are dropped, so a comment line holding this text also switches to
  // keeping existing values, from this line to the end of the text.
  if (line.find("DirectShow System Core") != std::string_view::npos) keepExisting_ = true;
  if (line.front() == ';' || line.front() == '[') return false;
  std::string_view rest = SkipSpaces(line);
  bool comma = false;
  const std::string_view rootText = NextField(rest, comma);
  ce::HKEY root{};
  if (rootText == "HKCR")
    root = ce::HKEY_CLASSES_ROOT;
  else if (rootText == "HKCU")
    root = ce::HKEY_CURRENT_USER;
  else if (rootText == "HKLM")
    root = ce::HKEY_LOCAL_MACHINE;
  else
    return false;
  if (rootText.size() > kMaxRoot || !comma) return false;
  rest = SkipSpaces(rest);
  const std::u16string path = Limited(NextField(rest, comma), kMaxPath);
  // The key is made here, before the name is parsed and the stamp compared, so it can exist even
  // when no value gets written.
  const ce::HKEY key = OpenKey(root, path);
  if (!key) return false;
  if (!comma) {  // root and path only: the key is made, nothing more
    ce::RegCloseKey(key);
    return true;
  }
  rest = SkipSpaces(rest);
  const std::u16string name = Limited(NextField(rest, comma), kMaxName);
  if (!comma) {
    ce::RegCloseKey(key);
    return false;
  }
  rest = SkipSpaces(rest);
  const std::string_view flags = NextField(rest, comma);
  // The match is exact; any other flags text makes the value a string. If the line ends after the
  // flags, rest is empty and the number is 0.
  const bool isDword = flags == "0x00010001";
  // The hex form is taken only right after the comma; the decimal form may follow spaces.
  const uint32_t dword = isDword ? ParseDword(rest) : 0;
  const std::u16string textValue = isDword ? std::u16string() : Limited(ParseText(SkipSpaces(rest)), kMaxText);

  // Only the first line that gets this far can be the stamp. With 5 stored, a file with 5 or less
  // stops here, while 6 goes on and is written below. If nothing is stored or the line is not a
  // number, the import proceeds.
  if (!stampChecked_) {
    stampChecked_ = true;
    uint32_t stored = 0;
    if (isDword && ReadDword(key, name, stored) && stored >= dword) {
      ce::RegCloseKey(key);
      stopped_ = true;
      return false;
    }
  }
  const bool ok = WriteValue(key, name, isDword, dword, textValue);
  ce::RegCloseKey(key);
  return ok;
}

// Walks the path one segment at a time, opening each key or creating it if that fails. Empty
// segments are skipped, so doubled or trailing backslashes do no harm. The caller closes the
// returned key; an empty handle means failure.
ce::HKEY CRegFileImport::OpenKey(ce::HKEY root, const std::u16string& path) {
  ce::HKEY current = root;
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = path.find(u'\\', start);
    if (cut == std::u16string::npos) cut = path.size();
    const std::u16string segment = path.substr(start, cut - start);
    start = cut + 1;
    if (segment.empty()) {
      if (cut == path.size()) break;
      continue;
    }
    ce::HKEY next{};
    if (ce::RegOpenKeyEx(current, segment.c_str(), 0, ce::KEY_ALL_ACCESS, &next) != 0) {
      ce::DWORD disposition = 0;
      if (ce::RegCreateKeyEx(current, segment.c_str(), 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &next,
                             &disposition) != 0) {
        next = ce::HKEY{};
      }
    }
    // The parent is closed whether or not the child opened; the predefined root is not ours to
    // close.
    if (current != root) ce::RegCloseKey(current);
    if (!next) return ce::HKEY{};
    current = next;
  }
  if (current == root) return ce::HKEY{};  // a root alone names no key
  return current;
}

bool CRegFileImport::ReadDword(ce::HKEY key, const std::u16string& name, uint32_t& value) {
  ce::DWORD type = 0;
  ce::BYTE bytes[4] = {};
  ce::DWORD size = 4;
  if (ce::RegQueryValueEx(key, name.c_str(), nullptr, &type, bytes, &size) != 0 || type != ce::REG_DWORD || size != 4) {
    return false;
  }
  value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool CRegFileImport::WriteValue(ce::HKEY key, const std::u16string& name, bool isDword, uint32_t dword,
                                const std::u16string& text) {
  if (keepExisting_) {
    ce::DWORD type = 0;
    ce::DWORD size = 0;
    // A kept value counts as success, although nothing is written.
    if (ce::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) == 0 && size > 0) return true;
  }
  if (isDword) {
    const ce::BYTE bytes[4] = {static_cast<ce::BYTE>(dword), static_cast<ce::BYTE>(dword >> 8),
                               static_cast<ce::BYTE>(dword >> 16), static_cast<ce::BYTE>(dword >> 24)};
    return ce::RegSetValueEx(key, name.c_str(), 0, ce::REG_DWORD, bytes, 4) == 0;
  }
  std::u16string value = text;
  // With # in front, #a.ax becomes appDir_ followed by \Filters\a.ax.
  if (!value.empty() && value.front() == u'#') value = appDir_ + u"\\Filters\\" + value.substr(1);
  // The size is in bytes and includes the terminator: three characters take (3 + 1) * 2 = 8.
  return ce::RegSetValueEx(key, name.c_str(), 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(value.c_str()),
                           static_cast<ce::DWORD>((value.size() + 1) * 2)) == 0;
}

}  // namespace kinolet
