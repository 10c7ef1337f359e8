// CRegMng: the player's numbered registry parameters under HKEY_CURRENT_USER, and raw access
// to any registry value by full path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ce/sim/process_local.h"
#include "ce/types.h"
#include "media/kinolet/services/build_ns.h"

namespace KINOLET_BUILD_NS {

// The desktop registry's HKEY_USERS: a root path may name it, but the device keeps no tree
// for it, so nothing below it opens.
inline constexpr ce::HKEY kHkeyUsers{0x80000003u};

class CRegMng {
 public:
  CRegMng();
  virtual ~CRegMng();
#ifdef KINOLET_THUMBNAIL_BUILD
  // Copies flag, names, pointer, value and empty text; the read buffer is never shared.
  CRegMng(const CRegMng& other);
  CRegMng& operator=(const CRegMng& other);
  // DWORD at software\Kestova\corvelStudio\<section>, value <key>.
  int32_t GetIntValue(const char16_t* section, const char16_t* key, int32_t defaultValue);
  // Deletes the parameter's value; false only when its section key cannot be opened.
  bool DeleteKey(int32_t number);
  // The library's shared instance.
  static CRegMng& gRegMng();
#else
  CRegMng(const CRegMng&) = delete;
  CRegMng& operator=(const CRegMng&) = delete;
#endif

  int32_t GetIntValue(int32_t number, int32_t defaultValue);
  bool SetIntValue(int32_t number, int32_t value);
  // Valid until the next text read on this instance; the empty text when absent.
  const char16_t* GetTextValue(int32_t number);
  bool SetTextValue(int32_t number, const char16_t* text);
  const char16_t* GetSDCardName();
  // -1: key cannot be opened, value missing, 8192 bytes or more, or larger than `capacity`;
  // size in bytes when data is null; 1 for REG_SZ, REG_EXPAND_SZ and REG_DWORD (copied);
  // 0 for any other type (nothing copied).
  int32_t GetRegValueByKey(const char16_t* path, const char16_t* valueName, uint8_t* data, uint32_t capacity);
  bool SetRegValueByKey(const char16_t* path, const char16_t* valueName, uint32_t value);

  // Splits "HKLM\a\b" (leading "\" or "\\" skipped): the rest, or npos for an unknown root.
  static size_t GetRootKey(std::u16string_view path, ce::HKEY& root);
  // Product, section and value name of a parameter; false outside the table.
  static bool LookUp(int32_t number, std::u16string& product, std::u16string& section, std::u16string& name);

 private:
  bool FillParameters(int32_t number);
  ce::HKEY GetAppRegistryKey();
  ce::HKEY GetSectionKey(std::u16string_view section);
  bool CreateValue();
  bool GetValue(bool text);
  ce::HKEY GetRegKey(std::u16string_view path);

  bool userScope_ = true;
  std::u16string company_;
  std::u16string product_;
  std::u16string section_;
  std::u16string valueName_;
  const char16_t* textToWrite_ = nullptr;
  std::u16string* readBuffer_ = nullptr;
  int32_t intValue_ = 0;
  char16_t emptyText_[1] = {0};
};

// The player's one instance.
CRegMng& TheRegMng();

}  // namespace KINOLET_BUILD_NS
