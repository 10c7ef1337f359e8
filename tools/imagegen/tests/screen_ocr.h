// Reads a screenshot back as a person would read it: tesseract (Debian tesseract-ocr) on the
// screen scaled three times, each pixel a 3x3 block, in grey with light and dark swapped
// and stretched (the device's white-on-dark texts become the dark-on-light print tesseract
// reads best, without the button outlines that it takes for pictures).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ce/sim/screen.h"

namespace imagetest {

inline uint32_t Inverted(uint32_t argb, bool stretched) {
  const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  // Only light text stays ink: everything darker than it (faces, their edges) turns to paper.
  const uint32_t dark = 255 - (r * 77 + g * 151 + b * 28) / 256;
  const uint32_t v = !stretched ? dark : dark < 110 ? dark * 255 / 110 : 255;
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

inline ce::sim::Image OcrPage(const ce::sim::Image& in, bool stretched) {
  ce::sim::Image out;
  out.width = in.width * 3;
  out.height = in.height * 3;
  out.argb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x)
      out.argb[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          Inverted(in.At(x / 3, y / 3), stretched);
  }
  return out;
}

inline bool HaveTesseract() { return std::system("tesseract --version >/dev/null 2>&1") == 0; }

// The text tesseract reads (sparse text mode) from the grey page and from its stretched form,
// one after the other; "" with `error`.
inline std::string ReadScreen(const ce::sim::Image& shot, const std::string& name, std::string* error) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("image_ocr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string all;
  for (bool stretched : {false, true}) {
    const std::string stem = name + (stretched ? "_stretched" : "");
    const std::filesystem::path png = dir / (stem + ".png"), txt = dir / stem;
    if (!ce::sim::WritePng(png, OcrPage(shot, stretched), error)) return {};
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' '" + txt.string() +
                                "' --psm 11 --dpi 150 -l eng >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      *error = "tesseract failed on " + png.string();
      return {};
    }
    std::ifstream in(txt.string() + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    all += text.str() + "\n";
    if (std::getenv("NAV_OCR_KEEP") == nullptr) {  // set: the scaled shots stay for a look
      std::filesystem::remove(png);
      std::filesystem::remove(txt.string() + ".txt");
    }
  }
  return all;
}

inline std::string Lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace imagetest
