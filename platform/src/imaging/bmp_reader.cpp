// Our own BMP reader: Windows bitmap files with a 12, 40, 52, 56, 108 or 124-byte header;
// 1, 4 and 8-bit palettes, 16-bit (5-5-5 or bit fields), 24-bit and 32-bit (plain or bit
// fields); bottom-up or top-down rows. Compressed (RLE, JPEG, PNG) bitmaps are refused.
#include <bit>

#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging::detail {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Neither reader checks bounds; DecodeBmp must compare the size before it calls them.
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// One channel of a bit-field pixel scaled to 0..255; a zero mask reads as `absent`.
struct Channel {
  uint32_t mask = 0;
  // Moves the masked bits down and scales them by the largest value the mask can hold. With mask
  // 0x7C00 the shift is 10 and the maximum 31, so a field of 16 gives 16 * 255 / 31 = 131 and 31
  // gives 255. The product is 64-bit because a wide mask times 255 would overflow 32 bits.
  uint8_t Read(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    const int shift = std::countr_zero(mask);
    const uint64_t max = mask >> shift;
    return static_cast<uint8_t>(static_cast<uint64_t>((pixel & mask) >> shift) * 255u / max);
  }
};

struct Header {
  // Both sides are 64-bit so that the most negative 32-bit height can be negated without overflow.
  int64_t width = 0;
  int64_t height = 0;  // negative: rows top-down
  uint32_t bits = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  Channel red, green, blue, alpha;
  size_t paletteAt = 0;
  size_t paletteEntrySize = 4;
};

}  // namespace

bool LooksLikeBmp(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

// Reads the header into `h`, rejects what it cannot handle, loads the palette, proves that all
// rows lie inside the buffer, and then converts row by row. Each failure goes through `fail`,
// which fills `error` if it was given and returns no image.
std::optional<Decoded> DecodeBmp(std::span<const uint8_t> b, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Decoded> {
    if (error != nullptr) *error = std::string("BMP: ") + why;
    return std::nullopt;
  };
  // 14 + 12 = 26 bytes cover the file header and the shortest info header, so the fixed reads up
  // to offset 25 need no further check.
  if (b.size() < kFileHeaderSize + 12 || !LooksLikeBmp(b)) return fail("not a bitmap file");
  const uint32_t pixelsAt = Le32(b, 10);
  const uint32_t infoSize = Le32(b, kFileHeaderSize);
  Header h;
  // This header holds unsigned 16-bit sides, so its rows are bottom-up, and its palette entries
  // take 3 bytes instead of 4.
  if (infoSize == 12) {
    h.width = Le16(b, 18);
    h.height = Le16(b, 20);
    if (Le16(b, 22) != 1) return fail("plane count is not 1");
    h.bits = Le16(b, 24);
    h.paletteEntrySize = 3;
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
    if (b.size() < kFileHeaderSize + infoSize) return fail("truncated header");
    h.width = static_cast<int32_t>(Le32(b, 18));
    h.height = static_cast<int32_t>(Le32(b, 22));
    if (Le16(b, 26) != 1) return fail("plane count is not 1");
    h.bits = Le16(b, 28);
    h.compression = Le32(b, 30);
    h.colorsUsed = Le32(b, 46);
    // The masks start at offset 54 both when they follow a 40-byte header and when a longer header
    // contains them.
    size_t masksAt = kFileHeaderSize + 40;
    const bool fields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
    const size_t maskCount = infoSize >= 56 || h.compression == kBiAlphaBitfields ? 4 : 3;
    if (fields) {
      if (b.size() < masksAt + maskCount * 4) return fail("truncated bit-field masks");
      h.red.mask = Le32(b, masksAt);
      h.green.mask = Le32(b, masksAt + 4);
      h.blue.mask = Le32(b, masksAt + 8);
      if (maskCount == 4) h.alpha.mask = Le32(b, masksAt + 12);
    }
    // A 40-byte header is followed by its masks; longer headers hold them inside.
    h.paletteAt = kFileHeaderSize + infoSize + (infoSize == 40 && fields ? maskCount * 4 : 0);
  } else {
    return fail("unknown header size");
  }
  if (infoSize == 12) h.paletteAt = kFileHeaderSize + 12;

  const bool topDown = h.height < 0;
  const int64_t height = topDown ? -h.height : h.height;
  // The limits checked here also keep later arithmetic small: at most 16384 pixels of 4 bytes per
  // row and 16384 rows, so stride * height cannot overflow.
  if (h.width <= 0 || height <= 0 || !SizeAllowed(static_cast<uint64_t>(h.width), static_cast<uint64_t>(height))) {
    return fail("unsupported size");
  }
  if (h.compression != kBiRgb && h.compression != kBiBitfields && h.compression != kBiAlphaBitfields) {
    return fail("compressed bitmaps are not supported");
  }
  const bool fields = h.compression != kBiRgb;
  if (fields && h.bits != 16 && h.bits != 32) return fail("bit fields need 16 or 32 bits per pixel");
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    return fail("unsupported bit depth");
  }
  if (fields && (h.red.mask == 0 || h.green.mask == 0 || h.blue.mask == 0)) return fail("empty colour mask");
  // Plain 16-bit pixels have no masks in the file, so the 5-5-5 layout is filled in. The alpha
  // mask stays 0, which makes the pixels opaque whatever their top bit holds.
  if (!fields && h.bits == 16) {
    h.red.mask = 0x7C00;
    h.green.mask = 0x03E0;
    h.blue.mask = 0x001F;
  }

  // Palette of indexed bitmaps; an index past its end reads as black.
  std::vector<uint32_t> palette;
  if (h.bits <= 8) {
    const uint32_t full = 1u << h.bits;
    // A count of 0, or one larger than the depth can index, means a full palette. A 4-bit image
    // that declares 10 colours reads 10 entries, and entries 10 to 15 keep the opaque black set by
    // the resize.
    const uint32_t count = h.colorsUsed == 0 || h.colorsUsed > full ? full : h.colorsUsed;
    if (h.paletteAt + static_cast<size_t>(count) * h.paletteEntrySize > b.size()) return fail("truncated palette");
    // Sized for each index the depth can express, so the pixel loop can look up without a range
    // check.
    palette.resize(full, 0xFF000000u);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = h.paletteAt + i * h.paletteEntrySize;
      palette[i] = 0xFF000000u | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 1]} << 8) | b[at];
    }
  }

  const uint64_t width = static_cast<uint64_t>(h.width);
  // Rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 * 4 = 16
  // bytes, one of them padding.
  const uint64_t stride = (width * h.bits + 31) / 32 * 4;
  // The first test keeps the subtraction from wrapping below zero. Once both pass, the row loop
  // can read without bounds checks.
  if (pixelsAt > b.size() || stride * static_cast<uint64_t>(height) > b.size() - pixelsAt) {
    return fail("truncated pixel data");
  }

  Decoded out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  switch (h.bits) {
    case 1:
      out.pixelFormat = PixelFormat1bppIndexed;
      break;
    case 4:
      out.pixelFormat = PixelFormat4bppIndexed;
      break;
    case 8:
      out.pixelFormat = PixelFormat8bppIndexed;
      break;
    case 16:
      out.pixelFormat = h.green.mask == 0x07E0 ? PixelFormat16bppRGB565 : PixelFormat16bppRGB555;
      break;
    case 24:
      out.pixelFormat = PixelFormat24bppRGB;
      break;
    default:
      out.pixelFormat = h.alpha.mask != 0 ? PixelFormat32bppARGB : PixelFormat32bppRGB;
      break;
  }
  // Plain 32-bit pixels get fixed masks but no alpha mask, so their high byte is ignored and alpha
  // reads as 0xFF.
  if (h.bits == 32 && !fields) {
    h.blue.mask = 0x000000FF;
    h.green.mask = 0x0000FF00;
    h.red.mask = 0x00FF0000;
  }
  out.argb.resize(static_cast<size_t>(width * static_cast<uint64_t>(height)));
  for (int64_t y = 0; y < height; ++y) {
    // The output is top-down in either case. In a bottom-up file of 3 rows, output row 0 comes
    // from stored row 2.
    const size_t row = pixelsAt + static_cast<size_t>(stride) * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint32_t* dst = &out.argb[static_cast<size_t>(y) * static_cast<size_t>(width)];
    for (uint64_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      switch (h.bits) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = x * h.bits;
          const uint8_t byte = b[row + static_cast<size_t>(bit / 8)];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and
          // shifts byte 1 right by 4; x = 3 starts at bit 12 and shifts the same byte by 0.
          const uint32_t index = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
          pixel = palette[index];
          break;
        }
        case 24: {
          const size_t at = row + static_cast<size_t>(x) * 3;
          pixel = 0xFF000000u | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 1]} << 8) | b[at];
          break;
        }
        default: {
          const uint32_t raw =
              h.bits == 16 ? Le16(b, row + static_cast<size_t>(x) * 2) : Le32(b, row + static_cast<size_t>(x) * 4);
          // Serves 16-bit and 32-bit pixels alike. A missing alpha mask gives 0xFF, so such images
          // come out opaque.
          pixel = (uint32_t{h.alpha.Read(raw, 0xFF)} << 24) | (uint32_t{h.red.Read(raw, 0)} << 16) |
                  (uint32_t{h.green.Read(raw, 0)} << 8) | h.blue.Read(raw, 0);
          break;
        }
      }
      dst[x] = pixel;
    }
  }
  return out;
}

}  // namespace imaging::detail
