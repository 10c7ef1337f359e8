// Face names of the programs to Debian font files.
#include <array>
#include <system_error>

#include "platform/src/gdi/font_face.h"

namespace ce::gdi {
namespace {

// Turns a requested font into a font file, style flags and a list of fallback files. ChooseFace
// first looks for the test font, then picks a Family and one of its four styles, and settles for a
// regular file with synthesised styles when the wanted one is not installed. AddFallbacks then
// walks the script table and appends what it finds on disk. If no usable main file exists, the
// choice ends as the test font without fallbacks.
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

// Scripts the Western faces lack, regular and bold; the first file found of each row.
struct Script {
  // Candidates in order of preference; nullptr marks an unused place.
  std::array<const char*, 2> regular;
  std::array<const char*, 2> bold;
};
// Row order matters: fallbacks are appended in this order, at most one file from each row.
const Script kFallbacks[] = {
    {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", nullptr},
     {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", nullptr}},
    {{"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", nullptr},
     {"/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf", nullptr}},
    {{"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf", nullptr},
     {"/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf", nullptr}},
    {{"/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", nullptr},
     {"/usr/share/fonts/truetype/noto/NotoSansThai-Bold.ttf", nullptr}},
    {{"/usr/share/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
     {"/usr/share/opentype/noto/NotoSansCJK-Bold.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}},
    // Pictographs and emoji in outline (the smileys are in DejaVu Sans already).
    {{"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", nullptr},
     {"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", nullptr}},
    {{"/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf", nullptr},
     {"/usr/share/fonts/truetype/noto/NotoSansSymbols-Bold.ttf", nullptr}},
};

// Only ASCII letters are folded, and the face may fill its array without a terminator.
bool SameName(const WCHAR* face, const char* name) {
  size_t i = 0;
  for (; i < LF_FACESIZE && face[i] != 0 && name[i] != 0; ++i) {
    WCHAR a = face[i];
    char b = name[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a - u'A' + u'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != static_cast<WCHAR>(b)) return false;
  }
  // Both names must end together: "Arial Black" stops at index 5 with the face still running, so
  // it does not match "Arial".
  return name[i] == 0 && (i == LF_FACESIZE || face[i] == 0);
}

bool Exists(const char* file) {
  // The error_code overload does not throw, so a path that cannot be examined counts as missing.
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

void AddFallbacks(FaceChoice* choice, bool bold) {
  for (const Script& script : kFallbacks) {
    // For bold, the bold candidates are tried before the regular ones, so a script without a bold
    // file still gets its regular one.
    for (const auto& files : {bold ? script.bold : script.regular, script.regular}) {
      const char* found = nullptr;
      for (const char* f : files) {
        if (f != nullptr && Exists(f)) {
          found = f;
          break;
        }
      }
      if (found == nullptr) continue;
      // The main file is not repeated as its own fallback, yet the row still counts as served.
      // Oblique DejaVu Sans, for example, gets the upright file as a fallback, while the upright
      // face does not.
      if (choice->file != found) choice->fallbacks.emplace_back(found);
      break;
    }
  }
}

}  // namespace

FaceChoice ChooseFace(const LOGFONT& font) {
  FaceChoice choice;
  // The test font is matched exactly, case included, unlike the names given to SameName.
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
  // Bold adds 1 and italic adds 2, matching the order of files: weight 700 with italic gives index
  // 3.
  const char* wanted = family.files[(bold ? 1 : 0) + (italic ? 2 : 0)];
  if (Exists(wanted)) {
    choice.file = wanted;
    AddFallbacks(&choice, bold);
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
    return choice;
  }
  AddFallbacks(&choice, bold);
  return choice;
}

}  // namespace ce::gdi
