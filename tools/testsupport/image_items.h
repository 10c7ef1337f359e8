// A named picture of an installed device image, cut from its sheet as "ImageTable.xml" says,
// read from the image's own files: what a page's background shows where no control lies.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ce/sim/screen.h"

namespace testsupport {

// `resources` is the folder of "ImageTable.xml"; nullopt when the item or its sheet is missing.
inline std::optional<ce::sim::Image> ImageItemPixels(const std::filesystem::path& resources, const std::string& id) {
  std::ifstream in(resources / "ImageTable.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  const size_t at = xml.find("<Item id=\"" + id + "\"");
  const size_t bitmap = at == std::string::npos ? at : xml.rfind("<Bitmap ", at);
  if (bitmap == std::string::npos) return std::nullopt;
  int x = 0, y = 0, w = 0, h = 0;
  char file[256] = {};
  if (std::sscanf(xml.c_str() + bitmap, "<Bitmap src=\"%255[^\"]\" size=\"%d,%d\"", file, &w, &h) != 3 ||
      std::sscanf(xml.c_str() + at + id.size() + 10, "\" point=\"%d,%d\"", &x, &y) != 2) {
    return std::nullopt;
  }
  std::string error;
  const auto sheet = ce::sim::ReadPng(resources / file, &error);
  if (!sheet || x < 0 || y < 0 || x + w > sheet->width || y + h > sheet->height) return std::nullopt;
  ce::sim::Image item{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) item.argb[static_cast<size_t>(row * w + col)] = sheet->At(x + col, y + row);
  }
  return item;
}

}  // namespace testsupport
