// CSettingsFile: the skin's "AppSettingsFile.txt" as a key -> text map (ANSI, CRLF,
// key=value lines), and CreateSkinFont, which lets the file override face and character set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ce/gdi.h"

namespace kinolet {

class CSettingsFile {
 public:
  // Registers this instance as the process's current settings file.
  CSettingsFile();
  ~CSettingsFile();
  CSettingsFile(const CSettingsFile&) = delete;
  CSettingsFile& operator=(const CSettingsFile&) = delete;

  // An unreadable file leaves the map as it was. Always clears the modified flag.
  bool Load(const char16_t* path);
  // Parses bytes already read (also the fuzz target's entry).
  void LoadText(std::string_view text);
  // False, writing nothing, when the map is empty or nothing was set since the load.
  bool Save();
  bool GetString(const std::u16string& key, std::u16string& value) const;
  int32_t GetInt(const std::u16string& key, int32_t defaultValue) const;
  void SetString(const std::u16string& key, const std::u16string& value);

  size_t Count() const { return map_.size(); }
  bool IsModified() const { return modified_; }
  // The registered instance, or null.
  static CSettingsFile* Current();

 private:
  std::u16string path_;
  std::map<std::u16string, std::u16string> map_;
  bool modified_ = false;
};

// Creates the font with the file's "DefaultFontCharSet" (and, when the low byte of
// useDefaultName is set, "DefaultFontName"). Always true.
bool CreateSkinFont(ce::HFONT& font, const char16_t* faceName, int32_t height, int32_t weight, bool italic,
                    uint32_t charSet, uint32_t useDefaultName);

}  // namespace kinolet
