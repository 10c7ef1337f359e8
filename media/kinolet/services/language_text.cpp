/*
 * Loads a table of numbered interface texts from the skin directory and looks them up by id.
 * Reload turns the language into a path and reads the file only if that path changed; Load falls
 * back to the English file when the first cannot be opened, and Parse fills the entries. One
 * object serves the whole process, so a Reload changes the texts for each later lookup.
 */
#include "media/kinolet/services/language_text.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {

namespace {

constexpr size_t kMaxFileBytes = 4u << 20;

const ce::sim::ProcessLocal<CLanguageText> kLanguageText;

// True means only that the file was opened; it may still have given no bytes. The size limit is
// tested after each chunk, so an oversized file is cut short rather than refused.
bool ReadWhole(const std::u16string& path, std::string& out) {
  const ce::HANDLE file =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    out.append(chunk, got);
    if (out.size() > kMaxFileBytes) break;
  }
  ce::CloseHandle(file);
  return true;
}

// Reads leading digits and stops at the first other character: "12x" gives 12, and no digits give
// 0. Clamping at every step keeps the 64-bit product from overflowing.
int32_t Decimal(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - u'0'), INT32_MAX);
  return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace

CLanguageText& TheLanguageText() { return kLanguageText.Get(); }

void ReloadLanguageTexts(const std::u16string& skinDir) {
  TheLanguageText().Reload(skinDir, TheRegMng().GetTextValue(0));
}

void CLanguageText::Reload(const std::u16string& skinDir, const std::u16string& language) {
  skinDir_ = skinDir;
  const std::u16string path = language.empty() ? skinDir + u"\\English.txt" : skinDir + u"\\" + language + u".txt";
  if (path == path_) return;
  path_ = path;
  loaded_ = false;
  Load();
}

bool CLanguageText::Load() {
  if (loaded_) return true;
  ++loadCount_;
  entries_.clear();
  // Set before reading, so a missing or malformed file is tried once and not again at every
  // GetText.
  loaded_ = true;
  std::string bytes;
  if (!ReadWhole(path_, bytes) && !ReadWhole(skinDir_ + u"\\English.txt", bytes)) return false;
  return Parse(bytes);
}

bool CLanguageText::Parse(std::string_view bytes) {
  entries_.clear();
  // The casts matter where char is signed: 0xFF would read as -1 and never match.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return false;
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Low byte first: 0x41 0x00 becomes U+0041. An odd last byte is ignored by the loop condition.
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::u16string_view rest = text;
  for (;;) {
    const size_t end = rest.find(u"\r\n");
    if (end == std::u16string_view::npos) break;  // a last line without CR LF is not used
    const std::u16string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    // An empty line ends the table, whereas a line without a tab is merely skipped.
    if (line.empty()) break;
    const size_t tab = line.find(u'\t');
    if (tab == std::u16string_view::npos) continue;
    entries_.emplace_back(Decimal(line.substr(0, tab)), std::u16string(line.substr(tab + 1)));
  }
  return true;
}

// The pointer refers into entries_, so it must not be kept across a Reload that changes the path
// or another Parse. With duplicate ids the earliest line wins.
const char16_t* CLanguageText::GetText(int32_t id) {
  Load();
  for (const auto& [entryId, text] : entries_) {
    if (entryId == id) return text.c_str();
  }
  return kFallback;
}

}  // namespace kinolet
