// Words read back from a screenshot with tesseract, for tests that check what a person reads.
// Two reads: an area as one block of text, and the whole screen as scattered words (captions
// on buttons, tabs and bars), each on the screen scaled with light and dark swapped, so the
// device's light text on dark faces becomes the dark print tesseract reads best.
#pragma once

#include <optional>
#include <string>

#include "ce/sim/screen.h"

namespace testsupport {

struct OcrArea {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive; all zero: the whole image
};

// The text tesseract reads in the area, scaled `scale` times (nearest neighbour), as one block
// (singleLine: one line of text) with tesseract's `languages` ("deu" reads umlauts and "ß");
// nullopt when tesseract or the language is missing or fails.
std::optional<std::string> OcrText(const ce::sim::Image& image, OcrArea area = {}, int scale = 3,
                                   bool singleLine = false, const std::string& languages = "eng");

// As OcrText, for dark text on a light ground (the grey of the system's dialogs): the page keeps
// its plain swapped grey, without the stretch that suits light text on the programs' dark pages.
std::optional<std::string> OcrDarkText(const ce::sim::Image& image, OcrArea area = {}, int scale = 3);

// The scattered words tesseract reads (sparse text) from the whole image scaled three times,
// once in plain swapped grey and once stretched (everything darker than the text turned to
// paper, which drops the button outlines tesseract takes for pictures), the two texts one
// after the other; nullopt when tesseract is missing or fails. With NAV_OCR_KEEP set, the
// scaled pages stay in the temporary folder under `name` for a look.
std::optional<std::string> OcrSparseText(const ce::sim::Image& image, const std::string& name = "screen");

// True when tesseract can be run.
bool OcrAvailable();

// The text in lower case (ASCII), for comparing what was read.
std::string OcrLowered(std::string text);

}  // namespace testsupport
