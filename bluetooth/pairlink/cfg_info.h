// CCfgInfo: one dial-up operator profile ("DunInfo%d.xml"): nine texts read with the XML text
// parser from a file in UTF-16 (after FF FE) or in the device's 8-bit code page.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class CCfgInfo {
 public:
  enum Field : size_t {
    CFGVERSION,
    PROJECT,
    VERSION,
    OPERATORNAME,
    APN,
    PHONENUMBER,
    USERNAME,
    PASSWORD,  // never logged or shown
    ATINITSTRING,
    kFieldCount
  };

  CCfgInfo() = default;
  CCfgInfo(const CCfgInfo&) = default;
  CCfgInfo& operator=(const CCfgInfo&) = default;
  CCfgInfo& operator=(const CCfgInfo* other) {
    if (other != nullptr) *this = *other;
    return *this;
  }

  // 1 when the file was read and all nine elements were found, else 0 (the texts found before
  // the failure stay set). `relative`: the path is taken from the running program's folder.
  int ReadConfigFile(const char16_t* path, bool relative);
  // The same from the file's bytes.
  int ReadConfigBytes(std::string_view bytes);

  const std::u16string& Get(Field f) const { return values_[f]; }
  const std::u16string& GetApn() const { return values_[APN]; }
  const std::u16string& GetPhoneNumber() const { return values_[PHONENUMBER]; }
  const std::u16string& GetUserName() const { return values_[USERNAME]; }
  const std::u16string& GetPassword() const { return values_[PASSWORD]; }
  const std::u16string& GetOperatorName() const { return values_[OPERATORNAME]; }

  static constexpr size_t kMaxFileBytes = 64 * 1024;

 private:
  std::array<std::u16string, kFieldCount> values_{};
};
