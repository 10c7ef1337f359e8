/*
 * Makes one video thumbnail on a simulated device and can save it as a PNG. The option handlers
 * fill a shared state, which the later callbacks read: configure refuses a missing file and asks
 * for a storage card, prepare installs the library with its plug-ins and copies the video onto
 * that card, and run calls the library inside a guest process. The bitmap it returns is converted
 * to a host image there, and the result is reported after the process work ends. A failure in
 * prepare gives a message, one in run exit code 1.
 */
#include "tools/devsim/thumb_subcommand.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "ce/gdi.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/screen.h"
#include "media/miniframe/miniframe.h"

namespace miniframe {
namespace {

constexpr char16_t kProgramPath[] = u"\\ShellDisk\\VideoPlayer\\Kinolet.exe";
// Lies under the folder of kProgramPath, the path that run gives its process; keep the two
// together when either moves.
constexpr char16_t kPluginFolder[] = u"\\ShellDisk\\VideoPlayer\\Filters\\";

struct ThumbState {
  std::filesystem::path file;
  std::filesystem::path png;
  int width = 0;
  int height = 0;
  uint32_t fill = 0;
  int frame = -1;
};

// Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
// Trailing characters fail the `used` test, while empty text or overflow makes stol throw. `out`
// changes only on success, so a refused value leaves the default in place.
bool ParseInt(const std::string& v, int lo, int hi, int& out) {
  try {
    size_t used = 0;
    const long n = std::stol(v, &used, 0);
    if (used != v.size() || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
  } catch (...) {
    return false;
  }
}

// The RGB565 bitmap as an image, top row first.
bool BitmapToImage(ce::HBITMAP bitmap, ce::sim::Image& image) {
  ce::DIBSECTION dib{};
  // Only a DIB section fills the whole structure and has readable bits, so other bitmaps are
  // refused here.
  if (ce::GetObject(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr) return false;
  image.width = dib.dsBm.bmWidth;
  image.height = dib.dsBm.bmHeight;
  image.argb.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint16_t p;
      // Rows are bmWidthBytes apart, which may exceed two bytes a pixel because of padding.
      std::memcpy(
          &p, bits + static_cast<size_t>(y) * static_cast<size_t>(dib.dsBm.bmWidthBytes) + 2 * static_cast<size_t>(x),
          2);
      const uint32_t r = (p >> 11) & 31;
      const uint32_t g = (p >> 5) & 63;
      const uint32_t b = p & 31;
      // The top bits are repeated in the low ones so that full scale stays full: red 31 becomes
      // 248 | 7 = 255, where a plain shift would stop at 248. Red 16 becomes 128 | 4 = 132. Alpha
      // is set opaque.
      image.argb[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
          0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
  }
  return true;
}

}  // namespace

devsim::Subcommand ThumbSubcommand(devsim::DeviceSettings&) {
  // Each callback holds its own reference, so the state outlives this function and is freed with
  // the last callback.
  auto s = std::make_shared<ThumbState>();
  devsim::Subcommand sub;
  sub.name = "thumb";
  sub.summary = "the thumbnail of a video file as the player makes it (Miniframe and its plug-ins)";
  sub.options = {
      {"", "FILE", "host video file, copied onto the storage card (\\SDMMC)",
       [s](const std::string& v, std::string& error) {
         if (!std::filesystem::is_regular_file(v)) {
           error = "thumb: FILE must be an existing file";
           return false;
         }
         s->file = v;
         return true;
       }},
      {"--png", "OUT", "write the thumbnail to this PNG file",
       [s](const std::string& v, std::string&) {
         s->png = v;
         return true;
       }},
      {"--size", "WxH", "the box (default 0x0: the picture's own size; the player asks for its item size)",
       [s](const std::string& v, std::string& error) {
         // The split is at the first x, so "320x240" gives 320 and 240, but a width in hex cannot
         // be given: "0x140x240" splits into "0" and "140x240", which is refused.
         const size_t x = v.find('x');
         if (x == std::string::npos || !ParseInt(v.substr(0, x), 0, 4096, s->width) ||
             !ParseInt(v.substr(x + 1), 0, 4096, s->height)) {
           error = "--size takes WxH, each 0..4096";
           return false;
         }
         return true;
       }},
      {"--fill", "RRGGBB", "border colour as 0xRRGGBB (default 0)",
       [s](const std::string& v, std::string& error) {
         int n = 0;
         // The 0x is needed for hex: "FF0000" is refused and "100" is read as decimal.
         if (!ParseInt(v, 0, 0xFFFFFF, n)) {
           error = "--fill takes a colour 0..0xFFFFFF";
           return false;
         }
         s->fill = static_cast<uint32_t>(n);
         return true;
       }},
      {"--frame", "N", "the (N+1)-th picture that decodes (default -1: the first bright one)",
       [s](const std::string& v, std::string& error) {
         if (!ParseInt(v, -1, 100000, s->frame)) {
           error = "--frame takes -1..100000";
           return false;
         }
         return true;
       }},
  };
  sub.configure = [s](devsim::DeviceSettings& settings) -> std::string {
    if (s->file.empty()) return "thumb: give the video FILE";
    // prepare copies the video to SDMMC, so the card has to be requested at this stage.
    settings.storageCard = true;
    return {};
  };
  sub.prepare = [s](devsim::Session& session) -> std::string {
    ce::sim::Device& device = session.Device();
    if (!InstallMiniframe(device) || !InstallThumbnailPlugins(device, kPluginFolder)) {
      return "thumb: cannot install the thumbnail library";
    }
    std::error_code ec;
    const std::filesystem::path card = device.FileSystemRoot() / "SDMMC";
    std::filesystem::create_directories(card, ec);
    std::filesystem::copy_file(s->file, card / s->file.filename(), std::filesystem::copy_options::overwrite_existing,
                               ec);
    // One test covers both calls: copy_file sets `ec` anew, and it fails too if the folder could
    // not be made.
    if (ec) return "thumb: cannot copy the file onto the card: " + ec.message();
    return {};
  };
  sub.run = [s](devsim::Session& session) -> int {
    std::ostream& out = session.Out();
    const std::string name = s->file.filename().string();
    const std::u16string path = u"\\SDMMC\\" + std::u16string(name.begin(), name.end());
    auto process = session.Device().NewProcess(u"Kinolet.exe");
    ce::sim::SetProgramPath(*process, kProgramPath);
    ce::sim::Image image;
    // Stays false when the library, its export, the bitmap or its pixels are missing, so these
    // cases share one message and exit code 1.
    bool made = false;
    session.RunInProcess(*process, [&] {
      const ce::HMODULE module = ce::LoadLibrary(kMiniframePath.data());
      auto get = module ? reinterpret_cast<GetThumbnailProc>(ce::GetProcAddress(module, "ksGetThumbnail")) : nullptr;
      if (get == nullptr) return;
      const ce::HBITMAP bitmap(get(path.c_str(), s->width, s->height, s->fill, s->frame));
      if (bitmap) {
        // The pixels are copied before the bitmap is deleted; `image` then depends on nothing in
        // the guest.
        made = BitmapToImage(bitmap, image);
        ce::DeleteObject(bitmap);
      }
      ce::FreeLibrary(module);
    });
    if (!made) {
      out << "thumb: no thumbnail for " << name << "\n";
      return 1;
    }
    out << "thumb: " << name << " " << image.width << "x" << image.height << "\n";
    if (!s->png.empty()) {
      std::string error;
      if (!ce::sim::WritePng(s->png, image, &error)) {
        out << "thumb: " << error << "\n";
        return 1;
      }
      out << "thumb: written " << s->png.string() << "\n";
    }
    return 0;
  };
  return sub;
}

}  // namespace miniframe
