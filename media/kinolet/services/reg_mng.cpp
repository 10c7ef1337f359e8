/*
 * Reads and writes registry values in two ways: by parameter number, and by a full path that
 * starts with a root name. For a number, FillParameters copies the table entry into product_,
 * section_ and valueName_, and GetValue or CreateValue then works on those members, with
 * intValue_, textToWrite_ and readBuffer_ carrying the data. Because calls share these members,
 * calls on one object must not overlap. Both ways create missing keys, even when only reading.
 * Text results point into readBuffer_ and last until the next successful text read.
 */
#include "media/kinolet/services/reg_mng.h"

#include <cstring>
#include <vector>

#include "ce/registry.h"
#include "media/kinolet/services/reg_param_table.h"
#include "media/kinolet/services/simple_str.h"

namespace KINOLET_BUILD_NS {

namespace {

constexpr uint32_t kMaxRawValueBytes = 8192;
constexpr size_t kMaxRawPathLength = 1024;

// RegCreateKeyEx opens the key if it exists and creates it otherwise. The caller closes the
// result; an empty handle means failure.
ce::HKEY CreateOrOpen(ce::HKEY parent, const std::u16string& name, ce::DWORD access) {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(parent, name.c_str(), 0, nullptr, ce::REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                         &disposition) != 0) {
    return ce::HKEY{};
  }
  return key;
}

const ce::sim::ProcessLocal<CRegMng> kTheRegMng;

}  // namespace

CRegMng& TheRegMng() { return kTheRegMng.Get(); }

CRegMng::CRegMng() : company_(u"Kestova"), product_(u"corvelStudio") {}

CRegMng::~CRegMng() { delete readBuffer_; }

#ifdef KINOLET_THUMBNAIL_BUILD
// readBuffer_ is left out on purpose: the destructor deletes it, so two objects must not hold the
// same one. textToWrite_ is copied as a bare pointer to the caller's text.
CRegMng::CRegMng(const CRegMng& other)
    : userScope_(other.userScope_),
      company_(other.company_),
      product_(other.product_),
      section_(other.section_),
      valueName_(other.valueName_),
      textToWrite_(other.textToWrite_),
      intValue_(other.intValue_) {}

CRegMng& CRegMng::operator=(const CRegMng& other) {
  if (this == &other) return *this;
  userScope_ = other.userScope_;
  company_ = other.company_;
  product_ = other.product_;
  section_ = other.section_;
  valueName_ = other.valueName_;
  textToWrite_ = other.textToWrite_;
  intValue_ = other.intValue_;
  return *this;
}

namespace {
const ce::sim::ProcessLocal<CRegMng> kSharedRegMng;
}  // namespace

// A different object from the one TheRegMng returns, with its own members and read buffer.
CRegMng& CRegMng::gRegMng() { return kSharedRegMng.Get(); }

int32_t CRegMng::GetIntValue(const char16_t* section, const char16_t* key, int32_t defaultValue) {
  if (section == nullptr || key == nullptr) return defaultValue;
  // A call by number may have left another product here, so it is set again before the key is
  // opened.
  product_ = u"corvelStudio";
  section_ = section;
  valueName_ = key;
  intValue_ = defaultValue;
  GetValue(false);
  return intValue_;
}

// Deletes the value and leaves its section key in place. True means that the key could be opened,
// whether or not the value was there.
bool CRegMng::DeleteKey(int32_t number) {
  if (!FillParameters(number)) return false;
  const ce::HKEY key = GetSectionKey(section_);
  if (!key) return false;
  ce::RegDeleteValue(key, valueName_.c_str());
  ce::RegCloseKey(key);
  return true;
}
#endif

// An unknown number leaves the three strings as they were.
bool CRegMng::LookUp(int32_t number, std::u16string& product, std::u16string& section, std::u16string& name) {
  const kinolet::RegParam* p = kinolet::FindRegParam(number);
  if (p == nullptr) return false;
  product = p->product;
  section = p->section;
  name = p->name;
  return true;
}

bool CRegMng::FillParameters(int32_t number) { return LookUp(number, product_, section_, valueName_); }

// Opens root, software, company_ and product_ in turn, creating what is missing. Each parent is
// closed as soon as its child has been tried, so the caller has just the returned key to close.
ce::HKEY CRegMng::GetAppRegistryKey() {
  const ce::HKEY root = userScope_ ? ce::HKEY_CURRENT_USER : ce::HKEY_LOCAL_MACHINE;
  const ce::HKEY software = CreateOrOpen(root, u"software", ce::KEY_ALL_ACCESS);
  if (!software) return ce::HKEY{};
  const ce::HKEY company = CreateOrOpen(software, company_, ce::KEY_ALL_ACCESS);
  ce::RegCloseKey(software);
  if (!company) return ce::HKEY{};
  const ce::HKEY product = CreateOrOpen(company, product_, ce::KEY_ALL_ACCESS);
  ce::RegCloseKey(company);
  return product;
}

ce::HKEY CRegMng::GetSectionKey(std::u16string_view section) {
  const ce::HKEY app = GetAppRegistryKey();
  if (!app) return ce::HKEY{};
  // The view need not end in a terminator, which c_str() needs, hence the copy.
  const ce::HKEY key = CreateOrOpen(app, std::u16string(section), ce::KEY_ALL_ACCESS);
  ce::RegCloseKey(app);
  return key;
}

// textToWrite_ selects the type: if set, it is written as a string, otherwise intValue_ is written
// as a number. Callers must set or clear it first.
bool CRegMng::CreateValue() {
  const ce::HKEY key = GetSectionKey(section_);
  if (!key) return false;
  ce::LONG r;
  if (textToWrite_ != nullptr) {
    const size_t length = std::char_traits<char16_t>::length(textToWrite_);
    r = ce::RegSetValueEx(key, valueName_.c_str(), 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(textToWrite_),
                          static_cast<ce::DWORD>((length + 1) * 2));
  } else {
    const uint32_t v = static_cast<uint32_t>(intValue_);
    const ce::BYTE bytes[4] = {static_cast<ce::BYTE>(v), static_cast<ce::BYTE>(v >> 8), static_cast<ce::BYTE>(v >> 16),
                               static_cast<ce::BYTE>(v >> 24)};
    r = ce::RegSetValueEx(key, valueName_.c_str(), 0, ce::REG_DWORD, bytes, 4);
  }
  ce::RegCloseKey(key);
  return r == 0;
}

// Asks for type and size first, then for the data. The stored type must match the request: a
// string for text, a 4-byte number otherwise. On failure intValue_ and readBuffer_ keep what they
// held, which is how GetIntValue returns its default.
bool CRegMng::GetValue(bool text) {
  const ce::HKEY key = GetSectionKey(section_);
  if (!key) return false;
  ce::DWORD type = 0;
  ce::DWORD size = 0;
  bool ok = false;
  if (ce::RegQueryValueEx(key, valueName_.c_str(), nullptr, &type, nullptr, &size) == 0) {
    if (text && type == ce::REG_SZ) {
      // One character more than stored, zero-filled: always terminated.
      auto* buffer = new std::u16string(size / 2 + 1, u'\0');
      // For abc stored with its terminator, size is 8 and the buffer has 8 / 2 + 1 = 5 characters;
      // the resize below cuts it back to 3.
      ce::DWORD got = size;
      if (ce::RegQueryValueEx(key, valueName_.c_str(), nullptr, &type, reinterpret_cast<ce::BYTE*>(buffer->data()),
                              &got) == 0) {
        buffer->resize(std::char_traits<char16_t>::length(buffer->c_str()));
        // The old text goes only once the new one has been read, so a failed read leaves earlier
        // pointers valid.
        delete readBuffer_;
        readBuffer_ = buffer;
        ok = true;
      } else {
        delete buffer;
      }
    } else if (!text && type == ce::REG_DWORD && size == 4) {
      ce::BYTE bytes[4] = {};
      ce::DWORD got = 4;
      if (ce::RegQueryValueEx(key, valueName_.c_str(), nullptr, &type, bytes, &got) == 0) {
        intValue_ = static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                         (static_cast<uint32_t>(bytes[3]) << 24));
        ok = true;
      }
    }
  }
  ce::RegCloseKey(key);
  return ok;
}

int32_t CRegMng::GetIntValue(int32_t number, int32_t defaultValue) {
  if (!FillParameters(number)) return defaultValue;
  // Set before the read, so that a missing value or one of another type returns the default.
  intValue_ = defaultValue;
  GetValue(false);
  return intValue_;
}

bool CRegMng::SetIntValue(int32_t number, int32_t value) {
  if (!FillParameters(number)) return false;
  // A text pointer left here would make CreateValue write a string.
  textToWrite_ = nullptr;
  intValue_ = value;
  return CreateValue();
}

const char16_t* CRegMng::GetTextValue(int32_t number) {
  if (!FillParameters(number)) return emptyText_;
  if (!GetValue(true)) return emptyText_;
  return readBuffer_->c_str();
}

bool CRegMng::SetTextValue(int32_t number, const char16_t* text) {
  if (text == nullptr || !FillParameters(number)) return false;
  textToWrite_ = text;
  const bool ok = CreateValue();
  // The text belongs to the caller and may be gone after this call, so the pointer is not kept.
  textToWrite_ = nullptr;
  return ok;
}

// Returns the Folder value of the first storage profile whose name starts with SD, or emptyText_.
// The search ends at that profile even if its Folder cannot be read. A hit replaces readBuffer_,
// so it ends the life of a pointer from GetTextValue.
const char16_t* CRegMng::GetSDCardName() {
  ce::HKEY profiles{};
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles", 0, ce::KEY_READ, &profiles) != 0) {
    return emptyText_;
  }
  const char16_t* result = emptyText_;
  for (ce::DWORD index = 0;; ++index) {
    char16_t name[129] = {};
    // Reset for each key: on input it is the room in characters with the terminator, on output the
    // length of the name without it.
    ce::DWORD length = 129;
    if (ce::RegEnumKeyEx(profiles, index, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
    if (length < 2 || name[0] != u'S' || name[1] != u'D') continue;
    ce::HKEY card{};
    if (ce::RegOpenKeyEx(profiles, name, 0, ce::KEY_READ, &card) != 0) break;
    ce::DWORD type = 0;
    ce::DWORD size = 0;
    if (ce::RegQueryValueEx(card, u"Folder", nullptr, &type, nullptr, &size) == 0 && type == ce::REG_SZ) {
      auto* buffer = new std::u16string(size / 2 + 1, u'\0');
      ce::DWORD got = size;
      if (ce::RegQueryValueEx(card, u"Folder", nullptr, &type, reinterpret_cast<ce::BYTE*>(buffer->data()), &got) ==
          0) {
        buffer->resize(std::char_traits<char16_t>::length(buffer->c_str()));
        delete readBuffer_;
        readBuffer_ = buffer;
        result = readBuffer_->c_str();
      } else {
        delete buffer;
      }
    }
    ce::RegCloseKey(card);
    break;
  }
  ce::RegCloseKey(profiles);
  return result;
}

// Finds the root named by the first segment, after up to two leading backslashes and ignoring
// case, and returns the offset of what follows. For HKLM\System the backslash is at 4 and the
// result is 5. A root alone gives the path's length, and an unknown root gives npos.
size_t CRegMng::GetRootKey(std::u16string_view path, ce::HKEY& root) {
  size_t start = 0;
  if (path.substr(0, 2) == u"\\\\")
    start = 2;
  else if (path.substr(0, 1) == u"\\")
    start = 1;
  size_t end = path.find(u'\\', start);
  const std::u16string_view first =
      path.substr(start, end == std::u16string_view::npos ? path.size() - start : end - start);
  using kinolet::EqualsNoCase;
  if (EqualsNoCase(first, u"HKEY_CLASSES_ROOT") || EqualsNoCase(first, u"HKCR"))
    root = ce::HKEY_CLASSES_ROOT;
  else if (EqualsNoCase(first, u"HKEY_CURRENT_USER") || EqualsNoCase(first, u"HKCU"))
    root = ce::HKEY_CURRENT_USER;
  else if (EqualsNoCase(first, u"HKEY_LOCAL_MACHINE") || EqualsNoCase(first, u"HKLM"))
    root = ce::HKEY_LOCAL_MACHINE;
  else if (EqualsNoCase(first, u"HKEY_USERS") || EqualsNoCase(first, u"HKU"))
    root = kHkeyUsers;  // named, but the device has no tree for it: opening fails
  else
    return std::u16string_view::npos;
  return end == std::u16string_view::npos ? path.size() : end + 1;
}

ce::HKEY CRegMng::GetRegKey(std::u16string_view path) {
  if (path.size() >= kMaxRawPathLength) return ce::HKEY{};
  ce::HKEY root{};
  const size_t rest = GetRootKey(path, root);
  // A root with nothing behind it is refused, so the callers cannot write values directly under a
  // root.
  if (rest == std::u16string_view::npos || rest >= path.size()) return ce::HKEY{};
  // Collected before anything is opened, so that the last real segment is known even if the path
  // ends in a backslash. Only that one needs full access; its parents are opened for reading.
  std::vector<std::u16string> segments;
  std::u16string_view tail = path.substr(rest);
  while (!tail.empty()) {
    const size_t cut = tail.find(u'\\');
    const std::u16string_view seg = tail.substr(0, cut);
    if (!seg.empty()) segments.emplace_back(seg);
    if (cut == std::u16string_view::npos) break;
    tail.remove_prefix(cut + 1);
  }
  if (segments.empty()) return ce::HKEY{};
  ce::HKEY current = root;
  for (size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    const ce::DWORD access = last ? ce::KEY_ALL_ACCESS : ce::KEY_READ;
    ce::HKEY next{};
    if (ce::RegOpenKeyEx(current, segments[i].c_str(), 0, access, &next) != 0)
      next = CreateOrOpen(current, segments[i], access);
    if (current != root) ce::RegCloseKey(current);
    if (!next) return ce::HKEY{};
    current = next;
  }
  return current;
}

// Returns 1 when the raw bytes were copied to data, 0 for a type other than the two string types
// and the 32-bit number, and -1 for the other failures, including a value larger than capacity.
// With data null it returns the size in bytes, whatever the type. The type is not reported and no
// terminator is added.
int32_t CRegMng::GetRegValueByKey(const char16_t* path, const char16_t* valueName, uint8_t* data, uint32_t capacity) {
  if (path == nullptr || valueName == nullptr) return -1;
  const ce::HKEY key = GetRegKey(path);
  if (!key) return -1;
  int32_t result = -1;
  ce::DWORD type = 0;
  ce::DWORD size = 0;
  if (ce::RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) == 0 && size < kMaxRawValueBytes) {
    if (data == nullptr) {
      result = static_cast<int32_t>(size);
    } else if (type != ce::REG_SZ && type != ce::REG_EXPAND_SZ && type != ce::REG_DWORD) {
      result = 0;
    } else if (size <= capacity) {
      ce::DWORD got = size;
      if (ce::RegQueryValueEx(key, valueName, nullptr, &type, data, &got) == 0) result = 1;
    }
  }
  ce::RegCloseKey(key);
  return result;
}

// Writes a 32-bit number, low byte first: 300 is stored as 2C 01 00 00. An existing value of
// another type is replaced.
bool CRegMng::SetRegValueByKey(const char16_t* path, const char16_t* valueName, uint32_t value) {
  if (path == nullptr || valueName == nullptr) return false;
  const ce::HKEY key = GetRegKey(path);
  if (!key) return false;
  const ce::BYTE bytes[4] = {static_cast<ce::BYTE>(value), static_cast<ce::BYTE>(value >> 8),
                             static_cast<ce::BYTE>(value >> 16), static_cast<ce::BYTE>(value >> 24)};
  const bool ok = ce::RegSetValueEx(key, valueName, 0, ce::REG_DWORD, bytes, 4) == 0;
  ce::RegCloseKey(key);
  return ok;
}

}  // namespace KINOLET_BUILD_NS
