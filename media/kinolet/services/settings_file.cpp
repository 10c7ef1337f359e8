/*
 * Keeps a skin's key=value text in a map and creates fonts whose face and character set that text
 * can override. Load reads the bytes and passes them to LoadText, which fills the map; Save writes
 * the map back only after SetString has changed something. The constructor puts the instance in a
 * per-process slot that CreateSkinFont reads through Current, so the overrides reach only fonts
 * made after an instance exists and has been loaded.
 */
#include "media/kinolet/services/settings_file.h"

#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

// The limit is tested after each append, so the text can pass it by at most one 4096-byte chunk
// before reading stops; the rest of the file is ignored.
constexpr size_t kMaxFileBytes = 1u << 20;

const ce::sim::ProcessLocal<CSettingsFile*> kCurrent;

std::u16string Decimal(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Signed decimal from the leading characters; 0 when there are no digits.
int32_t LeadingInt(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Clamping after every digit keeps v far from 64-bit overflow. The bound is 2^31, one more
    // than INT32_MAX, so "-2147483648" stays exact while "2147483648" is cut to 2147483647 below.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

CSettingsFile::CSettingsFile() { kCurrent.Get() = this; }

CSettingsFile::~CSettingsFile() {
  // A later instance may have taken the slot, so only this object's own registration is cleared.
  if (kCurrent.Get() == this) kCurrent.Get() = nullptr;
}

CSettingsFile* CSettingsFile::Current() { return kCurrent.Get(); }

bool CSettingsFile::Load(const char16_t* path) {
  path_ = path != nullptr ? path : u"";
  const ce::HANDLE file = ce::CreateFile(path_.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE,
                                         nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) {
    modified_ = false;
    return false;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    // A successful read of zero bytes is the end of the file. A read error ends the loop too, and
    // whatever arrived before it is still parsed.
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    text.append(chunk, got);
    if (text.size() > kMaxFileBytes) break;
  }
  ce::CloseHandle(file);
  LoadText(text);
  return true;
}

// Merges into the map: keys missing from the text keep their earlier values.
void CSettingsFile::LoadText(std::string_view text) {
  // The buffer is zero-padded: text ends at its first zero byte.
  text = text.substr(0, text.find('\0'));
  while (true) {
    // Lines are cut at CR, so the LF of a CRLF pair begins the next piece and is skipped there.
    const size_t cr = text.find('\r');
    std::u16string line = FromAnsi(text.substr(0, cr));
    size_t start = 0;
    while (start < line.size() && line[start] == u'\n') ++start;
    while (start < line.size() && line[start] == u' ') ++start;
    line.erase(0, start);
    const size_t eq = line.find(u'=');
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". A line without '=',
    // such as the "[Root]" header Save writes, is ignored, and a repeated key keeps its last
    // value.
    if (eq != std::u16string::npos && eq > 0 && line[0] != u';') map_[line.substr(0, eq)] = line.substr(eq + 1);
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
  }
  modified_ = false;
}

bool CSettingsFile::Save() {
  if (map_.empty() || !modified_) return false;
  if (path_.empty()) return true;
  const ce::HANDLE file =
      ce::CreateFile(path_.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return true;
  std::string out = "[Root]\r\n";
  for (const auto& [key, value] : map_) out += ToAnsi(key) + "=" + ToAnsi(value) + "\r\n";
  ce::DWORD written = 0;
  ce::WriteFile(file, out.data(), static_cast<ce::DWORD>(out.size()), &written, nullptr);
  ce::CloseHandle(file);
  modified_ = false;
  return true;
}

bool CSettingsFile::GetString(const std::u16string& key, std::u16string& value) const {
  const auto it = map_.find(key);
  if (it == map_.end()) return false;
  value = it->second;
  return true;
}

int32_t CSettingsFile::GetInt(const std::u16string& key, int32_t defaultValue) const {
  // GetString leaves text alone when the key is missing, so the default survives the trip through
  // decimal text. A key that is present but holds no digits gives 0, not the default.
  std::u16string text = Decimal(defaultValue);
  GetString(key, text);
  return LeadingInt(text);
}

void CSettingsFile::SetString(const std::u16string& key, const std::u16string& value) {
  map_[key] = value;
  modified_ = true;
}

bool CreateSkinFont(ce::HFONT& font, const char16_t* faceName, int32_t height, int32_t weight, bool italic,
                    uint32_t charSet, uint32_t useDefaultName) {
  std::u16string face = faceName != nullptr ? faceName : u"";
  uint32_t set = charSet & 0xFF;
  if (const CSettingsFile* settings = CSettingsFile::Current()) {
    set = static_cast<uint32_t>(settings->GetInt(u"DefaultFontCharSet", static_cast<int32_t>(set)));
    // The caller's face stays in place when the file has no DefaultFontName.
    if ((useDefaultName & 0xFF) != 0) settings->GetString(u"DefaultFontName", face);
  }
  font = ce::CreateFont(height, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, set, 0, 0, 5, 0, face.c_str());
  return true;
}

}  // namespace kinolet
