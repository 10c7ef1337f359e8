#include "tools/testsupport/screen_ocr.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A recogniser for one set of languages at one source resolution (0: tesseract's estimate), read
// in once a process: reading the trained data is most of what a fresh tesseract run costs (0.45 s
// of CPU against 0.05-0.3 s for the page itself), and a test reads dozens of screens.
struct Reader {
  tesseract::TessBaseAPI api;
  bool ready = false;
};

std::mutex& ReadersLock() {
  static std::mutex lock;
  return lock;
}

using Readers = std::map<std::pair<std::string, int>, std::unique_ptr<Reader>>;

Readers& AllReaders() {
  static Readers* readers = new Readers();  // never destroyed: ended by EndReaders
  return *readers;
}

// Ends every recogniser at exit, before tesseract's own cache of trained data goes (made in the
// first Init, after this file's statics, so it would be destroyed first and report the readers'
// data as leaked).
void EndReaders() {
  std::lock_guard<std::mutex> hold(ReadersLock());
  for (auto& [key, reader] : AllReaders()) reader->api.End();
  AllReaders().clear();
}

// The recogniser for the languages and resolution, nullptr when tesseract or a language is
// missing. Call with ReadersLock() held.
tesseract::TessBaseAPI* ReaderFor(const std::string& languages, int dpi) {
  std::unique_ptr<Reader>& reader = AllReaders()[{languages, dpi}];
  if (!reader) {
    reader = std::make_unique<Reader>();
    reader->ready = reader->api.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) == 0;
    if (reader->ready && dpi > 0) reader->api.SetVariable("user_defined_dpi", std::to_string(dpi).c_str());
    static const bool ended_at_exit = std::atexit(EndReaders) == 0;
    (void)ended_at_exit;
  }
  return reader->ready ? &reader->api : nullptr;
}

// The device's light text on dark faces becomes dark print on light paper, which tesseract reads
// best: grey, light and dark swapped; stretched, everything darker than the text turns to paper.
uint32_t InkOnPaper(uint32_t argb, bool stretched = true) {
  const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  const uint32_t dark = 255 - (r * 77 + g * 151 + b * 28) / 256;
  const uint32_t v = !stretched ? dark : dark < 110 ? dark * 255 / 110 : 255;
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// The image scaled `scale` times (nearest neighbour) and turned to ink on paper.
ce::sim::Image Page(const ce::sim::Image& image, int left, int top, int right, int bottom, int scale, bool stretched) {
  ce::sim::Image page;
  page.width = (right - left) * scale;
  page.height = (bottom - top) * scale;
  page.argb.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      page.argb[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] =
          InkOnPaper(image.At(left + x / scale, top + y / scale), stretched);
    }
  }
  return page;
}

// Reads the page with tesseract as one block of text (psm 6), one line (7) or scattered words
// (11); the text read, nullopt when tesseract or a language is missing. With `keep`, the page is
// written to `keep_png` for a look.
std::optional<std::string> Tesseract(const ce::sim::Image& page, tesseract::PageSegMode psm,
                                     const std::string& languages, int dpi = 0, const fs::path& keep_png = {}) {
  if (!keep_png.empty()) {
    std::string error;
    ce::sim::WritePng(keep_png, page, &error);
  }
  // The page is grey: one byte a pixel.
  std::vector<unsigned char> grey(page.argb.size());
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(page.argb[i] & 255u);
  std::lock_guard<std::mutex> hold(ReadersLock());
  tesseract::TessBaseAPI* api = ReaderFor(languages, dpi);
  if (api == nullptr) return std::nullopt;
  api->SetPageSegMode(psm);
  api->SetImage(grey.data(), page.width, page.height, 1, page.width);
  std::unique_ptr<char[]> text(api->GetUTF8Text());
  // Each page is read on its own: nothing learnt from one carries to the next.
  api->Clear();
  api->ClearAdaptiveClassifier();
  if (!text) return std::nullopt;
  return std::string(text.get());
}

}  // namespace

bool OcrAvailable() {
  std::lock_guard<std::mutex> hold(ReadersLock());
  return ReaderFor("eng", 0) != nullptr;
}

namespace {

std::optional<std::string> ReadArea(const ce::sim::Image& image, OcrArea area, int scale, bool singleLine,
                                    const std::string& languages, bool stretched) {
  if (area.right == 0 && area.bottom == 0) area = {0, 0, image.width, image.height};
  area.left = std::clamp(area.left, 0, image.width);
  area.right = std::clamp(area.right, area.left, image.width);
  area.top = std::clamp(area.top, 0, image.height);
  area.bottom = std::clamp(area.bottom, area.top, image.height);
  scale = std::max(1, scale);
  if (area.right == area.left || area.bottom == area.top) return std::string();
  return Tesseract(Page(image, area.left, area.top, area.right, area.bottom, scale, stretched),
                   singleLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK, languages);
}

}  // namespace

std::optional<std::string> OcrText(const ce::sim::Image& image, OcrArea area, int scale, bool singleLine,
                                   const std::string& languages) {
  return ReadArea(image, area, scale, singleLine, languages, true);
}

std::optional<std::string> OcrDarkText(const ce::sim::Image& image, OcrArea area, int scale) {
  return ReadArea(image, area, scale, false, "eng", false);
}

std::optional<std::string> OcrSparseText(const ce::sim::Image& image, const std::string& name) {
  if (image.width <= 0 || image.height <= 0) return std::string();
  const bool keep = std::getenv("NAV_OCR_KEEP") != nullptr;
  std::string all;
  for (bool stretched : {false, true}) {
    const fs::path png =
        keep ? fs::temp_directory_path() / (name + (stretched ? "_stretched" : "") + ".png") : fs::path();
    const auto text = Tesseract(Page(image, 0, 0, image.width, image.height, 3, stretched), tesseract::PSM_SPARSE_TEXT,
                                "eng", 150, png);
    if (!text) return std::nullopt;
    all += *text + "\n";
  }
  return all;
}

std::string OcrLowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace testsupport
