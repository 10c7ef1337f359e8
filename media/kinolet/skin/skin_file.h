// CSkinFile: reads a skin description (8-bit text, CRLF lines; "[Name]" headers start nodes,
// "Key=Value" lines fill the last node) into SkinNode records. CKeyMapFile reads the key map
// "RemoteControl.txt" with the same line rules into KeyMapNode records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ce/types.h"
#include "media/pictarn/lists/item_array.h"

namespace kinolet {

struct SkinNode {
  virtual ~SkinNode() = default;
  std::u16string name;
  std::u16string imageFile;
  std::u16string thumbFile;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t horizontal = 1;
  uint32_t textColor = 0;
  uint32_t bkColor = 0xFFFFFF;
  int32_t textPos = 0;
  int32_t transparent = 0;
  std::u16string fontName;
  int32_t fontSize = 12;
  int32_t fontWeight = 400;
  int32_t italic = 0;
  int32_t textId = 0;
  int32_t showWindow = 1;
  int32_t region = 1;
  uint32_t keyColor = 0xFF00FF;
  std::u16string toolTipText;
  int32_t toolTipTextId = -1;
  int32_t autoScroll = 1;
  int32_t nodeType = -1;
  int32_t bitmapCount = 1;
};

struct KeyMapNode {
  virtual ~KeyMapNode() = default;
  std::u16string name;
  int32_t prevLine = 0;
  int32_t nextLine = 0;
  int32_t prev = 0;
  int32_t next = 0;
  int32_t enter = 0;
  int32_t mode2 = 0;
  int32_t mode = 0;
  int32_t audioMute = 0;
  int32_t audioLow = 0;
  int32_t audioLoud = 0;
  int32_t fastForward = 0;
  int32_t fastRewind = 0;
  int32_t close = 0;
};

// The name without leading "[" and trailing "]" characters.
std::u16string StripNodeBrackets(std::u16string_view name);

class CSkinFile {
 public:
  // The line buffer of the readers: 1026 characters, CR and the terminator.
  static constexpr int32_t kLineBufferSize = 1028;
  static constexpr size_t kMaxFileBytes = 4u << 20;

  CSkinFile();
  virtual ~CSkinFile();
  CSkinFile(const CSkinFile&) = delete;
  CSkinFile& operator=(const CSkinFile&) = delete;

  // False (nodes kept) when the file cannot be opened; else the nodes of the file.
  virtual bool Load(const char16_t* path);
  // Next line of `text` from `offset`: zero-terminated into buffer, result length + 1;
  // -1 at the end (a last line without CR LF is not returned). A line longer than
  // size - 2 is cut there and its rest skipped; a CR without LF is an ordinary character.
  virtual int32_t ReadLine(char* buffer, int32_t size, std::string_view text, size_t& offset);
  virtual void Clear();
  // Parses bytes already read (also the fuzz target's entry).
  void LoadText(std::string_view text);

  // First node named "[" + name + "]".
  SkinNode* FindNode(std::u16string_view name) const;
  int32_t GetCount() const { return nodes_.count(); }
  SkinNode* GetNode(int32_t index) const { return static_cast<SkinNode*>(nodes_.GetAt(index)); }

 protected:
  static bool ReadWhole(const char16_t* path, std::string& out);
  media::CItemArray nodes_;
};

class CKeyMapFile : public CSkinFile {
 public:
  ~CKeyMapFile() override;
  bool Load(const char16_t* path) override;
  void Clear() override;
  void LoadText(std::string_view text);
  KeyMapNode* FindNode(std::u16string_view name) const;
  KeyMapNode* GetNode(int32_t index) const { return static_cast<KeyMapNode*>(nodes_.GetAt(index)); }
};

}  // namespace kinolet
