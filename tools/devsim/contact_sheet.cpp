/*
 * Lays screenshots out in a grid on one image, with a caption under each. The cell size comes from
 * the largest shrunken tile, so differently sized images share one grid. The sheet is composed in
 * a device bitmap: pixels are copied straight into its memory and captions are drawn over it
 * through its device context. The result is copied out before the bitmap is released, and an empty
 * image is returned when there is nothing to lay out or the bitmap cannot be made.
 */
#include "tools/devsim/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "ce/gdi.h"
#include "tools/devsim/utf_text.h"

namespace devsim {
namespace {

// The margin around the sheet and the space between cells.
constexpr int kGap = 6;
constexpr int kCaptionHeight = 16;
constexpr uint32_t kGround = 0xFF202428;

// The image scaled down `shrink` times, each pixel the mean of its block.
ce::sim::Image Shrunk(const ce::sim::Image& in, int shrink) {
  // Integer division drops what does not fill a whole block: 483 pixels shrunk by 4 give 120, and
  // the last 3 columns are not read. This also keeps the At() calls inside the image.
  ce::sim::Image out;
  out.width = in.width / shrink;
  out.height = in.height / shrink;
  out.argb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (int dy = 0; dy < shrink; ++dy) {
        for (int dx = 0; dx < shrink; ++dx) {
          const uint32_t p = in.At(x * shrink + dx, y * shrink + dy);
          r += (p >> 16) & 255;
          g += (p >> 8) & 255;
          b += p & 255;
        }
      }
      const uint32_t n = static_cast<uint32_t>(shrink * shrink);
      out.argb[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          0xFF000000u | ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
  }
  return out;
}

}  // namespace

ce::sim::Image MakeContactSheet(const std::vector<SheetTile>& tiles, int columns, int shrink) {
  ce::sim::Image sheet;
  if (tiles.empty() || columns <= 0 || shrink <= 0) return sheet;
  int tileW = 0, tileH = 0;
  for (const SheetTile& t : tiles) {
    tileW = std::max(tileW, t.image.width / shrink);
    tileH = std::max(tileH, t.image.height / shrink);
  }
  // Rounds up so that a part-filled last row gets its space: 7 tiles in 3 columns give (7 + 2) / 3
  // = 3 rows.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  // One gap leads and one follows each column: 2 columns of 200 give 6 + 2 * 206 = 418.
  sheet.width = kGap + columns * (tileW + kGap);
  sheet.height = kGap + rows * (tileH + kCaptionHeight + kGap);
  // The captions are drawn by the device into a bitmap of the sheet's size.
  ce::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = sheet.width;
  // With top-down rows of 32 bits, which need no padding, pixel (x, y) is at y * width + x, the
  // same layout as Image::argb.
  info.bmiHeader.biHeight = -sheet.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = ce::BI_RGB;
  void* bits = nullptr;
  const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
  const ce::HBITMAP bitmap = ce::CreateDIBSection(dc, &info, ce::DIB_RGB_COLORS, &bits, nullptr, 0);
  // Any of the three may be missing, so what was made is released before the empty image is
  // returned.
  if (!dc || !bitmap || !bits) {
    if (bitmap) ce::DeleteObject(bitmap);
    if (dc) ce::DeleteDC(dc);
    return {};
  }
  const ce::HGDIOBJ old = ce::SelectObject(dc, bitmap);
  auto* pixels = static_cast<uint32_t*>(bits);
  std::fill(pixels, pixels + static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), kGround);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, ce::RGB(230, 230, 230));
  for (size_t i = 0; i < tiles.size(); ++i) {
    // Tiles fill row by row: with 3 columns, tile 4 lands in column 1 of row 1.
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    const int left = kGap + col * (tileW + kGap), top = kGap + row * (tileH + kCaptionHeight + kGap);
    const ce::sim::Image small = Shrunk(tiles[i].image, shrink);
    // Copied row by row because sheet and tile differ in width. An image smaller than the cell
    // sits at its top left, with the ground showing beside it.
    for (int y = 0; y < small.height; ++y) {
      std::memcpy(&pixels[static_cast<size_t>(top + y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(left)],
                  &small.argb[static_cast<size_t>(y) * static_cast<size_t>(small.width)],
                  static_cast<size_t>(small.width) * sizeof(uint32_t));
    }
    // Placed below the tallest tile's height, not the image's own, so the captions of a row line
    // up.
    ce::RECT caption{left, top + tileH + 1, left + tileW, top + tileH + kCaptionHeight};
    const std::u16string text = Utf16(tiles[i].caption);
    ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &caption,
                 ce::DT_CENTER | ce::DT_SINGLELINE | ce::DT_VCENTER | ce::DT_END_ELLIPSIS);
  }
  // Must come before DeleteObject, since `bits` belongs to the bitmap.
  sheet.argb.assign(pixels, pixels + static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height));
  // GDI text drawing does not maintain the alpha byte, so it is set again over the whole sheet.
  for (uint32_t& p : sheet.argb) p |= 0xFF000000u;
  // The old bitmap goes back first, because a bitmap still selected into a device context cannot
  // be deleted.
  ce::SelectObject(dc, old);
  ce::DeleteObject(bitmap);
  ce::DeleteDC(dc);
  return sheet;
}

}  // namespace devsim
