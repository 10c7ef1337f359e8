// CRegFileImport: imports the player's "corvelPlayer.reg" text (ANSI, CRLF, five comma
// fields per line) into the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ce/types.h"

namespace kinolet {

class CRegFileImport {
 public:
  // appDir replaces a leading '#' of a text value (appDir + "\Filters\" + rest).
  explicit CRegFileImport(std::u16string appDir) : appDir_(std::move(appDir)) {}

  // Mode 1 imports. False when the file cannot be opened or when a file of this version or
  // newer was imported before (version stamp); true at the end of the file.
  bool Import(const char16_t* path, int32_t mode);
  // The same on bytes already read; the importer's core, also fed by the fuzz target.
  bool ImportText(std::string_view text);

  static constexpr size_t kMaxLineBytes = 1023;

 private:
  bool ImportLine(std::string_view line);
  static ce::HKEY OpenKey(ce::HKEY root, const std::u16string& path);
  bool WriteValue(ce::HKEY key, const std::u16string& name, bool isDword, uint32_t dword, const std::u16string& text);
  static bool ReadDword(ce::HKEY key, const std::u16string& name, uint32_t& value);

  std::u16string appDir_;
  bool keepExisting_ = false;
  bool stampChecked_ = false;
  bool stopped_ = false;
};

}  // namespace kinolet
