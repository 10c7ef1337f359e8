// CLanguageText: the user-interface texts of the chosen language, from "<Language>.txt"
// (UTF-16LE with FF FE, "id<TAB>text" CRLF lines) in the skin directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinolet {

class CLanguageText {
 public:
  static constexpr const char16_t* kFallback = u"Can't Find Text!!!";

  // Builds the path from the skin directory and the language name (empty: English) and
  // loads when it differs from the current path.
  void Reload(const std::u16string& skinDir, const std::u16string& language);
  // Does nothing when loaded. Falls back to skinDir + "\English.txt".
  bool Load();
  // Loads when needed; the first entry of the id, else the fallback text.
  const char16_t* GetText(int32_t id);
  // Parses the file's bytes; false (and no entries) without FF FE at the start.
  bool Parse(std::string_view bytes);

  const std::u16string& Path() const { return path_; }
  size_t Count() const { return entries_.size(); }
  int32_t LoadCount() const { return loadCount_; }

 private:
  std::u16string path_;
  std::u16string skinDir_;
  bool loaded_ = false;
  int32_t loadCount_ = 0;
  std::vector<std::pair<int32_t, std::u16string>> entries_;
};

// The process's language texts; Reload reads parameter 0 (Language).
CLanguageText& TheLanguageText();
void ReloadLanguageTexts(const std::u16string& skinDir);

}  // namespace kinolet
