// Fuzz target: any bytes as a skin description and as a key map.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/kinolet/skin/skin_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kinolet::CSkinFile skin;
  skin.LoadText(text);
  skin.FindNode(u"ButtonPlay");
  kinolet::CKeyMapFile keys;
  keys.LoadText(text);
  keys.FindNode(u"VideoPlayer");
  return 0;
}
