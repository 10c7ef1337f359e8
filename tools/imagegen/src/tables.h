// The generated tables: the shell's string table, the phone/contacts library's string,
// image and layout tables (with the picture sheets the image table names) and the video
// player's language files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/imagegen/src/canvas.h"
#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/picture.h"
#include "tools/imagegen/src/string_list.h"

namespace imagegen {

inline constexpr size_t kMaxGuiItems = 256;
inline constexpr size_t kMaxGuiBitmaps = 256;
inline constexpr size_t kMaxGuiTemplates = 256;
inline constexpr size_t kMaxGuiTexts = 256;

// "StringTable.xml": <StringTable><String name="..."><ENG>..</ENG>...</String>...
std::string ShellStringTableXml(const StringList& list);
// "resources\StringTable2.xml": <StringTable><Text name="..."><ENG>..</ENG>...</Text>...
// nullopt when the table holds more texts than the library takes.
std::optional<std::string> GuiStringTableXml(const StringList& list, std::string* error);
// One player language file (UTF-16LE with byte-order mark, "id<TAB>text" CRLF lines).
Bytes PlayerLanguageFile(const StringList& list, const std::string& tag);

struct GuiResources {
  std::string layoutXml;                               // resources\LayoutTable.xml
  std::string imageTableXml;                           // resources\ImageTable.xml
  std::vector<std::pair<std::string, Canvas>> sheets;  // file name under resources\, pixels
  std::vector<std::string> templates;                  // template names in table order
  std::vector<std::string> items;                      // image item ids
};

// Builds the layout table, the picture sheets and the image table from the layout description.
std::optional<GuiResources> BuildGuiResources(const std::string& layoutText, const StringList& strings, Fonts& fonts,
                                              std::string* error);

std::string XmlEscape(const std::string& text);

}  // namespace imagegen
