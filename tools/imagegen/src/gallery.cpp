/*
 * Works in two passes, because the sheet's height is known only once everything has a place. The
 * first pass walks the folders and flows their pictures into rows, recording positions and header
 * heights. The second creates the canvas and draws the header bands, then each picture with its
 * frame and two caption lines.
 */
#include "tools/imagegen/src/gallery.h"

#include <algorithm>
#include <map>
#include <string>

namespace imagegen {
namespace {

constexpr int kSheetWidth = 1700;
constexpr int kMargin = 12;
constexpr int kCaption = 30;
constexpr int kHeader = 28;

struct Placed {
  const NamedPicture* picture;
  int x, y, scale;
};

// Keeps the trailing backslash. A path without one gives an empty folder, since npos + 1 wraps to
// 0.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

}  // namespace

Canvas ComposeGallery(const std::vector<NamedPicture>& pictures, Fonts& fonts) {
  // Folders in the order they first appear.
  std::vector<std::string> folders;
  for (const auto& p : pictures) {
    if (std::find(folders.begin(), folders.end(), FolderOf(p.path)) == folders.end())
      folders.push_back(FolderOf(p.path));
  }
  std::vector<Placed> placed;
  std::vector<std::pair<std::string, int>> headers;
  int y = kMargin;
  for (const auto& folder : folders) {
    headers.emplace_back(folder, y);
    y += kHeader;
    int x = kMargin, rowHeight = 0;
    for (const auto& p : pictures) {
      if (FolderOf(p.path) != folder) continue;
      // Finds the smallest whole divisor that fits the 1676 usable pixels: a width of 3400 gives
      // 1700 at 2, still too wide, and 1133 at 3.
      int scale = 1;
      while (p.pixels.Width() / scale > kSheetWidth - 2 * kMargin) ++scale;
      const std::string name = p.path.substr(p.path.find_last_of('\\') + 1);
      const int w = std::max({p.pixels.Width() / scale, fonts.bold.Measure(name, 11) + 8, 120});
      const int h = p.pixels.Height() / scale + kCaption;
      // The second test keeps an item at the row's start from wrapping again and leaving an empty
      // row.
      if (x + w > kSheetWidth - kMargin && x > kMargin) {
        x = kMargin;
        y += rowHeight + kMargin;
        rowHeight = 0;
      }
      // Points into the caller's vector, which outlives the placement list.
      placed.push_back({&p, x, y, scale});
      x += w + kMargin;
      rowHeight = std::max(rowHeight, h);
    }
    y += rowHeight + 2 * kMargin;
  }
  Canvas sheet(kSheetWidth, y, Rgba{236, 236, 236, 255});
  const Rgba ink{20, 20, 20, 255};
  for (const auto& [folder, hy] : headers) {
    sheet.Fill({0, hy - 4, kSheetWidth, kHeader - 4}, Rgba{60, 70, 90, 255});
    fonts.bold.Draw(sheet, kMargin, hy - 1, folder, 15, Rgba{255, 255, 255, 255}, false);
  }
  for (const auto& pl : placed) {
    const Canvas& src = pl.picture->pixels;
    const int w = src.Width() / pl.scale, h = src.Height() / pl.scale;
    for (int yy = 0; yy < h; ++yy) {
      for (int xx = 0; xx < w; ++xx) {
        const bool light = ((xx / 8) + (yy / 8)) % 2 == 0;
        sheet.Set(pl.x + xx, pl.y + yy, light ? Rgba{255, 255, 255, 255} : Rgba{200, 200, 200, 255});
        // Takes the top left pixel of each scale by scale block, without averaging. w and h are
        // rounded down, so the index stays inside the source.
        sheet.Blend(pl.x + xx, pl.y + yy, src.At(xx * pl.scale, yy * pl.scale), 255);
      }
    }
    // One pixel outside the picture on each side, so the frame covers none of it.
    sheet.Outline({pl.x - 1, pl.y - 1, w + 2, h + 2}, Rgba{150, 150, 150, 255});
    const std::string name = pl.picture->path.substr(pl.picture->path.find_last_of('\\') + 1);
    std::string info = std::to_string(src.Width()) + "x" + std::to_string(src.Height()) + "  " + pl.picture->mode;
    if (pl.scale > 1) info += "  (shown 1/" + std::to_string(pl.scale) + ")";
    fonts.bold.Draw(sheet, pl.x, pl.y + h + 3, name, 11, ink, false);
    fonts.regular.Draw(sheet, pl.x, pl.y + h + 16, info, 10, Rgba{80, 80, 80, 255}, false);
  }
  return sheet;
}

}  // namespace imagegen
