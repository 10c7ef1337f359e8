// Pictures as 24-bit BMP files, as skins and the device image store them.
#include <fstream>

#include "ce/sim/screen.h"

namespace ce::sim {

namespace {

// Serialises an image to bytes in memory, then writes them to disk in one go. WriteBmp calls
// EncodeBmp24, which appends both headers and the pixel rows through PutLe, lowest byte first
// whatever the host's byte order. An empty vector is the encoder's sign of failure.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(const Image& image) {
  if (image.width < 0 || image.height < 0 ||
      image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    return {};
  }
  // Rows are padded to a multiple of four bytes: width 5 gives (15 + 3) & ~3 = 16, so one zero
  // byte follows each row.
  const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 54 + imageSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(image.width), 4);
  PutLe(out, static_cast<uint32_t>(image.height), 4);  // positive: bottom-up
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, imageSize, 4);
  PutLe(out, 2835, 4);  // 72 dpi
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) PutLe(out, image.At(x, y), 3);  // B, G, R
    for (uint32_t written = static_cast<uint32_t>(image.width) * 3; written < stride; ++written) out.push_back(0);
  }
  return out;
}

bool WriteBmp(const std::filesystem::path& file, const Image& image, std::string* error) {
  const std::vector<uint8_t> bytes = EncodeBmp24(image);
  // A zero-sized image still encodes to a bare 54-byte header, so testing the bytes alone would
  // let it through.
  if (image.width <= 0 || image.height <= 0 || bytes.empty()) {
    if (error != nullptr) *error = "empty or inconsistent image";
    return false;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing first flushes the buffer, so this one test covers a failed open, write or flush.
  if (!out) {
    if (error != nullptr) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace ce::sim
