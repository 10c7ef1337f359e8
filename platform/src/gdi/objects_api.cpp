// Creating, selecting, inspecting and deleting GDI objects.
#include <algorithm>
#include <cstring>

#include "ce/gdi.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce {
namespace {

using gdi::BitmapObject;
using gdi::Kind;

// 16,777,216 pixels, so even at 32 bits per pixel the data is about 64 MiB and byte counts fit a
// LONG.
constexpr int64_t kMaxPixels = 4096 * 4096;

bool ValidDepth(UINT bpp) { return bpp == 1 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

bool ValidSize(int width, int height) {
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. Only the
  // area is limited, so a long, thin bitmap is accepted.
  return width > 0 && height > 0 && static_cast<int64_t>(width) * height <= kMaxPixels;
}

// The caller must hold g.mu, since Add changes the object table.
HBITMAP AddBitmap(gdi::State& g, std::shared_ptr<BitmapObject> bitmap) { return HBITMAP(g.Add(std::move(bitmap))); }

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  gdi::State& g = gdi::Current();
  if (planes != 1 || !ValidDepth(bitsPerPixel) || !ValidSize(width, height)) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::make_shared<BitmapObject>(width, height, static_cast<int>(bitsPerPixel), false, 2);
  // No length is passed in, so the caller's buffer must hold the whole image in the surface's own
  // row layout. The copy needs no lock because the bitmap has no handle yet.
  if (bits != nullptr) std::memcpy(bitmap->surface.Bits(), bits, bitmap->surface.ByteSize());
  std::lock_guard lock(g.mu);
  return AddBitmap(g, std::move(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  gdi::State& g = gdi::Current();
  if (!ValidSize(width, height)) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g.mu);
  // A null DC or a screen DC gives 32 bits per pixel; a memory DC passes on the depth of the
  // bitmap selected into it.
  int bpp = 32;
  if (dc) {
    auto d = g.FindDc(dc);
    if (!d) {
      gdi::Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (d->memory) bpp = d->state.bitmap.object->surface.BitsPerPixel();
  }
  return AddBitmap(g, std::make_shared<BitmapObject>(width, height, bpp, false, 2));
}

// Checks the header, builds a surface in the row order it asks for, loads the colour table for 1
// and 8 bits, and hands out a pointer to the live pixels. The bitmap gets its handle last, so a
// refused request leaves nothing in the table.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  gdi::State& g = gdi::Current();
  // Cleared before the first check, so that each failure path leaves the caller with a null
  // pointer.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || section) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  // Works on a copy: the caller's header is not changed when biSizeImage is filled in below.
  std::memcpy(&h, &info->bmiHeader, sizeof h);
  const int width = h.biWidth;
  // The absolute value of INT32_MIN does not fit an int, so it becomes 0, which ValidSize refuses.
  const int height = h.biHeight == INT32_MIN ? 0 : std::abs(h.biHeight);
  // Plain BI_RGB with 16 bits is left out here, so a 16-bit DIB can pass only through the mask
  // check below.
  const bool rgb = h.biCompression == BI_RGB && h.biBitCount != 16;
  // 16-bit DIBs are RGB565 and must say so with their masks.
  bool masks_565 = false;
  if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16) {
    DWORD masks[3];
    // A header of 52 bytes or more carries the masks itself, right after the first 40.
    const size_t maskAt = h.biSize >= sizeof(BITMAPINFOHEADER) + sizeof masks ? sizeof(BITMAPINFOHEADER) : h.biSize;
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + maskAt, sizeof masks);
    masks_565 = masks[0] == 0xF800u && masks[1] == 0x07E0u && masks[2] == 0x001Fu;
  }
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || !ValidDepth(h.biBitCount) ||
      !ValidSize(width, height) || (!rgb && !masks_565) || usage != DIB_RGB_COLORS) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A positive biHeight means the bottom row comes first in memory, a negative one the top row.
  // DIB rows are aligned to 4 bytes, unlike the 2 used for the other bitmaps here.
  auto bitmap = std::make_shared<BitmapObject>(width, height, h.biBitCount, h.biHeight > 0, 4);
  bitmap->dib = true;
  // Replaces whatever the caller gave with the real size; GetObject later reports this stored
  // header.
  h.biSizeImage = static_cast<DWORD>(bitmap->surface.ByteSize());
  bitmap->header = h;
  if (h.biBitCount <= 8) {
    // A biClrUsed of 0 means a full table: 256 entries at 8 bits, 2 at 1 bit. Larger counts are
    // cut to that, so 300 at 8 bits reads 256, while 16 reads just 16.
    const size_t entries =
        h.biClrUsed != 0 ? std::min<size_t>(h.biClrUsed, size_t{1} << h.biBitCount) : size_t{1} << h.biBitCount;
    const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
    auto& palette = bitmap->surface.Palette();
    for (size_t i = 0; i < entries && i < palette.size(); ++i) {
      RGBQUAD q;
      std::memcpy(&q, table + 4 * i, 4);
      // Packs an entry as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456. The reserved
      // byte is dropped.
      palette[i] = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
    }
  }
  // Moving the shared pointer below does not move the surface, so this address holds for as long
  // as the bitmap lives.
  if (bits != nullptr) *bits = bitmap->surface.Bits();
  std::lock_guard lock(g.mu);
  return AddBitmap(g, std::move(bitmap));
}

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID bits) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto b = g.FindAs<BitmapObject>(bitmap, Kind::Bitmap);
  // A negative count must be caught here, because the cast to size_t below would turn it into a
  // huge one.
  if (!b || bytes < 0) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  const size_t n = std::min<size_t>(static_cast<size_t>(bytes), b->surface.ByteSize());
  // Without a buffer nothing is copied, but the count is still returned, so a caller can ask for
  // the size by passing a large enough number of bytes.
  if (bits != nullptr) std::memcpy(bits, b->surface.Bits(), n);
  return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto b = g.FindAs<BitmapObject>(bitmap, Kind::Bitmap);
  if (!b || bits == nullptr) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Extra input is ignored, and a short one changes only the first bytes of the bitmap.
  const size_t n = std::min<size_t>(bytes, b->surface.ByteSize());
  std::memcpy(b->surface.Bits(), bits, n);
  return static_cast<LONG>(n);
}

// Works in two modes. Without a buffer it describes the bitmap in the caller's header and returns
// its height; with one it converts rows to 24 or 32 bits and returns how many it copied. The
// second mode takes its format from the header, so a caller that got 8 or 16 from the first must
// change biBitCount before going on.
int GetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, BITMAPINFO* info, UINT) {
  gdi::State& g = gdi::Current();
  if (info == nullptr) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(g.mu);
  auto b = g.FindAs<BitmapObject>(bitmap, Kind::Bitmap);
  if (!b) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  const gdi::Surface& s = b->surface;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr) {  // fill in the header only
    // The height is given as positive, so a caller that reuses this header gets bottom-up rows.
    h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                         s.Width(),
                         s.Height(),
                         1,
                         static_cast<WORD>(s.BitsPerPixel()),
                         BI_RGB,
                         static_cast<DWORD>(gdi::DibStride(s.Width(), s.BitsPerPixel()) * s.Height()),
                         0,
                         0,
                         0,
                         0};
    return s.Height();
  }
  // There is no scaling or cropping across: width and height must match the bitmap, and only the
  // sign of biHeight is free.
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth != s.Width() || h.biHeight == 0 ||
      std::abs(h.biHeight) != s.Height()) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool bottom_up = h.biHeight > 0;
  const int stride = gdi::DibStride(s.Width(), h.biBitCount);
  const int bytes_per_pixel = h.biBitCount / 8;
  auto* out = static_cast<BYTE*>(bits);
  int copied = 0;
  // startScan counts from the bottom row, as DIB rows do.
  for (UINT i = 0; i < scanLines && startScan + i < static_cast<UINT>(s.Height()); ++i) {
    const int scan = static_cast<int>(startScan + i);
    // Turns a scan counted from the bottom into a surface row counted from the top: with height
    // 10, scan 2 is row 7.
    const int y = s.Height() - 1 - scan;
    // For top-down output the lowest scan goes last: with 4 scan lines, i = 0 lands in row 3 of
    // the buffer and i = 3 in row 0.
    BYTE* row = out + static_cast<size_t>(bottom_up ? i : scanLines - 1 - i) * stride;
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t p = s.Get(x, y);
      // Copies the low bytes of the pixel value first, as a little-endian host stores them; at 24
      // bits the top byte is left out.
      std::memcpy(row + x * bytes_per_pixel, &p, static_cast<size_t>(bytes_per_pixel));
    }
    ++copied;
  }
  return copied;
}

HGDIOBJ GetStockObject(int which) {
  gdi::State& g = gdi::Current();
  // Slot 16 is the internal bitmap for memory DCs and is kept from callers. An index the State
  // constructor did not fill yields the empty handle the array starts with.
  if (which < 0 || which >= static_cast<int>(g.stock.size()) || which == 16) return nullptr;
  return g.stock[static_cast<size_t>(which)];
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  // The top byte of the colour is cleared, so 0xFF0000FF is stored as 0x000000FF.
  const LOGBRUSH b{BS_SOLID, colour & 0xFFFFFFu, 0};
  return CreateBrushIndirect(&b);
}

HBRUSH CreateHatchBrush(int style, COLORREF colour) {
  const LOGBRUSH b{BS_HATCHED, colour & 0xFFFFFFu, style};
  return CreateBrushIndirect(&b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  gdi::State& g = gdi::Current();
  // The hatch value is range-checked only for hatched brushes, as it has no effect on what solid
  // and null ones paint.
  const bool hatch = brush != nullptr && brush->lbStyle == BS_HATCHED && brush->lbHatch >= HS_HORIZONTAL &&
                     brush->lbHatch <= HS_DIAGCROSS;
  if (brush == nullptr || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL && !hatch)) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g.mu);
  return HBRUSH(g.Add(std::make_shared<gdi::BrushObject>(*brush)));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  const LOGPEN p{static_cast<UINT>(style), POINT{width, 0}, colour & 0xFFFFFFu};
  return CreatePenIndirect(&p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  gdi::State& g = gdi::Current();
  if (pen == nullptr) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGPEN p = *pen;
  // The width is kept within 1 to 64, so a width of 0 gives a one-pixel pen and 100 gives 64. The
  // change is made on a copy, not in the caller's struct.
  p.lopnWidth.x = std::clamp<LONG>(p.lopnWidth.x, 1, 64);
  std::lock_guard lock(g.mu);
  return HPEN(g.Add(std::make_shared<gdi::PenObject>(p)));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  gdi::State& g = gdi::Current();
  if (font == nullptr) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONT f = *font;
  // Forces an end to the name, so that code reading it up to the zero stays inside the array even
  // if the caller filled it completely.
  f.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard lock(g.mu);
  return HFONT(g.Add(std::make_shared<gdi::FontObject>(f)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONT f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  // Any non-zero value becomes 1; a bare cast to BYTE would turn 0x100 into 0.
  f.lfItalic = static_cast<BYTE>(italic != 0);
  f.lfUnderline = static_cast<BYTE>(underline != 0);
  f.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  f.lfCharSet = static_cast<BYTE>(charSet);
  f.lfOutPrecision = static_cast<BYTE>(outPrecision);
  f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters; the zeroed struct supplies the terminator. A null
  // face leaves the name empty.
  for (int i = 0; face != nullptr && i < LF_FACESIZE - 1 && face[i] != 0; ++i) f.lfFaceName[i] = face[i];
  return CreateFontIndirect(&f);
}

BOOL DeleteObject(HGDIOBJ object) {
  gdi::State& g = gdi::Current();
  std::shared_ptr<gdi::Object> doomed;  // released after the lock
  std::lock_guard lock(g.mu);
  auto o = g.Find(object);
  // A DC counts as a wrong handle here, so this call cannot remove one.
  if (!o || o->kind == Kind::Dc) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success but keeps the object, because new DCs go on taking their defaults from the
  // stock handles.
  if (o->stock) return TRUE;
  // A DC that still holds the object keeps it alive; the handle is gone.
  g.objects.erase(object.value);
  // Declared after the lock, o would be destroyed while the mutex is still held; doomed was
  // declared before it and so lets go after the unlock.
  doomed = std::move(o);
  return TRUE;
}

int GetObject(HGDIOBJ object, int bytes, LPVOID buffer) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto o = g.Find(object);
  if (!o || o->kind == Kind::Dc || bytes < 0) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a buffer this returns the size needed; otherwise it copies as much as fits and returns
  // that count, so a short buffer gets a truncated struct and no error.
  auto give = [&](const auto& value) -> int {
    const int size = static_cast<int>(sizeof value);
    if (buffer == nullptr) return size;
    const int n = std::min(size, bytes);
    std::memcpy(buffer, &value, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      const auto& b = static_cast<BitmapObject&>(*o);
      DIBSECTION ds{};
      ds.dsBm = BITMAP{0,
                       b.surface.Width(),
                       b.surface.Height(),
                       b.surface.Stride(),
                       1,
                       static_cast<WORD>(b.surface.BitsPerPixel()),
                       nullptr};
      // A bitmap that is not a DIB section gives only the BITMAP part, with a null pixel pointer.
      if (!b.dib) return give(ds.dsBm);
      ds.dsBm.bmBits = const_cast<uint8_t*>(b.surface.Bits());
      ds.dsBmih = b.header;
      if (b.header.biBitCount == 16) {
        ds.dsBitfields[0] = 0xF800u;
        ds.dsBitfields[1] = 0x07E0u;
        ds.dsBitfields[2] = 0x001Fu;
      }
      // A buffer too small for the full DIBSECTION gets the BITMAP part instead, so callers that
      // know only BITMAP work with both sorts. A size query on a DIB section still reports the
      // larger struct.
      if (buffer != nullptr && bytes < static_cast<int>(sizeof ds)) return give(ds.dsBm);
      return give(ds);
    }
    case Kind::Brush:
      return give(static_cast<gdi::BrushObject&>(*o).brush);
    case Kind::Pen:
      return give(static_cast<gdi::PenObject&>(*o).pen);
    case Kind::Font:
      return give(static_cast<gdi::FontObject&>(*o).font);
    default:
      gdi::Fail(ERROR_INVALID_HANDLE);
      return 0;
  }
}

DWORD GetObjectType(HGDIOBJ object) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto o = g.Find(object);
  // An unknown handle gives 0 and leaves the last error untouched.
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Dc:
      return static_cast<gdi::DcObject&>(*o).memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Pen:
      return OBJ_PEN;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Region:
      return OBJ_REGION;
  }
  return 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  gdi::State& g = gdi::Current();
  std::unique_lock lock(g.mu);
  auto d = g.FindDc(dc);
  auto o = g.Find(object);
  if (!d || !o || o->kind == Kind::Dc) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Puts the new object in the slot and returns the old handle. The cast is unchecked, so the
  // switch below must pair each kind with its own slot. Dropping the old reference frees an object
  // whose handle was already deleted, if nothing else holds it.
  auto swap = [&](auto& slot) {
    using T = typename std::remove_reference_t<decltype(slot.object)>::element_type;
    const HGDIOBJ previous = slot.handle;
    slot.handle = object;
    slot.object = std::static_pointer_cast<T>(o);
    return previous;
  };
  switch (o->kind) {
    case Kind::Bitmap:
      // Screen DCs draw on the shared screen surface, so only a memory DC may take a bitmap.
      if (!d->memory) {
        gdi::Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return swap(d->state.bitmap);
    case Kind::Brush:
      return swap(d->state.brush);
    case Kind::Pen:
      return swap(d->state.pen);
    case Kind::Font:
      return swap(d->state.font);
    case Kind::Region: {
      // The rectangles are copied, so deleting the region later does not affect the DC. There is
      // no old handle to give back; the result is the region's kind, packed into the handle type.
      d->state.clip = static_cast<gdi::RegionObject&>(*o).rects;
      return HGDIOBJ{static_cast<uint32_t>(gdi::RegionKind(*d->state.clip))};
    }
    default:
      return nullptr;
  }
}

// Returns the handle stored at selection. If that object has been deleted since, the DC still
// draws with it, but the handle no longer finds anything in the table.
HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return d->state.bitmap.handle;
    case OBJ_BRUSH:
      return d->state.brush.handle;
    case OBJ_PEN:
      return d->state.pen.handle;
    case OBJ_FONT:
      return d->state.font.handle;
    default:
      return nullptr;
  }
}

}  // namespace ce
