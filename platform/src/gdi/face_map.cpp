// Face names of the programs to Debian font files.
#include <array>
#include <system_error>

#include "platform/src/gdi/font_face.h"

namespace ce::gdi {
namespace {

struct Family {
  std::array<const char*, 4> files;  // regular, bold, italic, bold italic
};

const Family kDejaVuSans{{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"}};
const Family kLiberationSans{{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf"}};

bool SameName(const WCHAR* face, const char* name) {
  size_t i = 0;
  for (; i < LF_FACESIZE && face[i] != 0 && name[i] != 0; ++i) {
    WCHAR a = face[i];
    char b = name[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a - u'A' + u'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != static_cast<WCHAR>(b)) return false;
  }
  return name[i] == 0 && (i == LF_FACESIZE || face[i] == 0);
}

bool Exists(const char* file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

FaceChoice ChooseFace(const LOGFONT& font) {
  FaceChoice choice;
  std::u16string test_name(kTestFontFace);
  if (std::u16string(font.lfFaceName, std::char_traits<WCHAR>::length(font.lfFaceName) < LF_FACESIZE
                                          ? std::char_traits<WCHAR>::length(font.lfFaceName)
                                          : LF_FACESIZE) == test_name) {
    choice.test_font = true;
    return choice;
  }
  // "Tahoma", "System", "MS Sans Serif" and every unknown face: DejaVu Sans.
  const Family& family = SameName(font.lfFaceName, "Arial") ? kLiberationSans : kDejaVuSans;
  const bool bold = font.lfWeight >= 600;
  const bool italic = font.lfItalic != 0;
  const char* wanted = family.files[(bold ? 1 : 0) + (italic ? 2 : 0)];
  if (Exists(wanted)) {
    choice.file = wanted;
    return choice;
  }
  // Missing style or family: the regular file of the family, else of the default face.
  choice.synthesize_bold = bold;
  choice.synthesize_italic = italic;
  if (Exists(family.files[0])) {
    choice.file = family.files[0];
  } else if (Exists(kDejaVuSans.files[0])) {
    choice.file = kDejaVuSans.files[0];
  } else {
    choice.test_font = true;
  }
  return choice;
}

}  // namespace ce::gdi
