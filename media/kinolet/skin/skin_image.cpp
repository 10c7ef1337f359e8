/*
 * Reads a BMP or JPEG picture, cuts it from left to right into frames of equal width and turns
 * each frame into a bitmap in the screen's colour depth. Load picks the reader by extension. Both
 * readers pass the picture width through SetGeometry, fill frames_ with top-down rows and header_
 * with a matching header, then end in MakeFrameBitmaps, which builds the bitmaps from these. The
 * pixel copies stay beside the bitmaps because CreateRegion compares them with a key colour. JPEG
 * decoding uses a library that is loaded on first need and stays loaded between pictures.
 */
#include "media/kinolet/skin/skin_image.h"

#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int32_t kMaxSide = 16384;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

// The top byte is cast before its shift because a shift by 24 as a signed int could reach the sign
// bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A short read counts as failure, while an empty file succeeds with an empty vector, so callers
// must check the size before they look at the bytes.
bool ReadWhole(const std::u16string& path, std::vector<uint8_t>& out) {
  const ce::HANDLE file =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  const ce::DWORD size = ce::GetFileSize(file, nullptr);
  bool ok = size != ce::INVALID_FILE_SIZE && size <= kMaxFileBytes;
  if (ok) {
    out.assign(size, 0);
    ce::DWORD got = 0;
    ok = size == 0 || (ce::ReadFile(file, out.data(), size, &got, nullptr) && got == size);
  }
  ce::CloseHandle(file);
  return ok;
}

// Integer YUV -> RGB tables, every entry truncated toward zero.
struct YuvTables {
  int32_t luma[256];
  int32_t blueU[256];
  int32_t greenU[256];
  int32_t greenV[256];
  int32_t redV[256];
  // Truncation makes luma[0] -18 (from -18.624) and luma[255] 278 (from 278.196). The chroma
  // tables are 0 at 128, so a pixel with U = V = 128 comes out grey.
  YuvTables() {
    for (int i = 0; i < 256; ++i) {
      luma[i] = static_cast<int32_t>((i - 16) * 1.164);
      blueU[i] = static_cast<int32_t>((i - 128) * 2.017);
      greenU[i] = static_cast<int32_t>((i - 128) * 0.382);
      greenV[i] = static_cast<int32_t>((i - 128) * 0.813);
      redV[i] = static_cast<int32_t>((i - 128) * 1.596);
    }
  }
};

// Sums of table entries leave the byte range on both sides: blue runs from -18 - 258 = -276 to 278
// + 256 = 534. A plain cast would wrap such values into wrong colours.
uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

CSkinImage::~CSkinImage() {
  FreeBitmaps();
  UnloadJpegDecoder();
}

// Empties the bitmaps, the pixel copies and the header together, so that none of them describes an
// earlier picture. The frame sizes and path_ keep their values.
void CSkinImage::FreeBitmaps() {
  for (ce::HBITMAP& b : bitmaps_) {
    if (b) ce::DeleteObject(b);
    b = ce::HBITMAP{};
  }
  FreeFrameBuffers();
  header_.clear();
}

// Gives up the pixel copies while the device bitmaps stay usable, since they hold their own
// pixels. After this CreateRegion returns no region. clear alone would keep the capacity, hence
// shrink_to_fit.
void CSkinImage::FreeFrameBuffers() {
  for (auto& f : frames_) {
    f.clear();
    f.shrink_to_fit();
  }
}

bool CSkinImage::LoadPlugin(const char16_t* fileName) {
  if (decoder_) {
    ce::FreeLibrary(decoder_);
    decoder_ = ce::HMODULE{};
  }
  char16_t module[ce::MAX_PATH + 1] = {};
  const ce::DWORD n = ce::GetModuleFileName(ce::HMODULE{}, module, ce::MAX_PATH);
  std::u16string dir(module, n);
  // Keeps the program's directory with its final backslash, as in "\App\play.exe" to "\App\", so
  // that names can be appended directly. Without a backslash the directory becomes empty.
  dir.resize(dir.rfind(u'\\') == std::u16string::npos ? 0 : dir.rfind(u'\\') + 1);
  // The order decides which copy of the library wins: beside the program, then its Filters folder,
  // then the bare name, which leaves the search to the system.
  const std::u16string tries[3] = {dir + fileName, dir + u"Filters\\" + fileName, fileName};
  for (const std::u16string& name : tries) {
    decoder_ = ce::LoadLibrary(name.c_str());
    if (decoder_) return true;
  }
  return false;
}

bool CSkinImage::LoadJpegDecoder() {
  if (instance_ != nullptr) return true;
  if (!LoadPlugin(u"ksJpegDec.dll")) return false;
  init_ = reinterpret_cast<ksjpeg::KsJpegDecInit>(ce::GetProcAddress(decoder_, "ksJPEGDecInit"));
  process_ = reinterpret_cast<ksjpeg::KsJpegDecProcess>(ce::GetProcAddress(decoder_, "ksJPEGDecProcess"));
  uninit_ = reinterpret_cast<ksjpeg::KsJpegDecUninit>(ce::GetProcAddress(decoder_, "ksJPEGDecUninit"));
  setParameter_ =
      reinterpret_cast<ksjpeg::KsJpegDecSetParameter>(ce::GetProcAddress(decoder_, "ksJPEGDecSetParameter"));
  getParameter_ =
      reinterpret_cast<ksjpeg::KsJpegDecGetParameter>(ce::GetProcAddress(decoder_, "ksJPEGDecGetParameter"));
  // Success needs all five entry points, since LoadJpeg calls through the pointers without testing
  // each one.
  return init_ != nullptr && process_ != nullptr && uninit_ != nullptr && setParameter_ != nullptr &&
         getParameter_ != nullptr;
}

// The instance must be closed before FreeLibrary, because uninit_ is code inside that library. The
// pointers are cleared afterwards since they would lead into an unloaded module.
void CSkinImage::UnloadJpegDecoder() {
  if (instance_ != nullptr && uninit_ != nullptr) uninit_(instance_);
  instance_ = nullptr;
  if (decoder_) ce::FreeLibrary(decoder_);
  decoder_ = ce::HMODULE{};
  init_ = nullptr;
  process_ = nullptr;
  uninit_ = nullptr;
  setParameter_ = nullptr;
  getParameter_ = nullptr;
}

bool CSkinImage::Load(const char16_t* path, int32_t frameWidth, int32_t frameCount) {
  if (path == nullptr) return false;
  std::u16string p(path);
  if (p.size() > ce::MAX_PATH) return false;
  if (p == path_) return true;
  const size_t dot = p.rfind(u'.');
  std::u16string extension;
  if (dot != std::u16string::npos) {
    extension = ToUpper(p.substr(dot + 1));
    // The upper-case extension becomes part of the stored path, so the reader opens the file under
    // that spelling and the next Load compares against it.
    p = p.substr(0, dot + 1) + extension;
  }
  path_ = p;
  requestedWidth_ = frameWidth;
  requestedCount_ = frameCount;
  if (extension == u"BMP") return LoadBmp();
  if (extension == u"JPG" || extension == u"JPEG") return LoadJpeg();
  return true;
}

// Divisions round down and leftover columns at the right are dropped: a picture 100 wide cut into
// 3 frames gives 33 each, and a requested width of 30 gives 3 frames. A requested width above the
// picture's, or more frames than columns, leaves a zero and fails.
bool CSkinImage::SetGeometry(int32_t pictureWidth) {
  if (requestedWidth_ < 1) {
    const int32_t count = requestedCount_ < 1 ? 1 : requestedCount_;
    frameWidth_ = pictureWidth / count;
    frameCount_ = count;
  } else {
    frameWidth_ = requestedWidth_;
    frameCount_ = pictureWidth / requestedWidth_;
  }
  // The limit comes after the division, so a picture 400 wide cut into 20 frames keeps frames 20
  // wide, not 25. frames_ and bitmaps_ have no slots beyond it.
  if (frameCount_ > kMaxFrames) frameCount_ = kMaxFrames;  // the first 16 are kept
  return frameWidth_ > 0 && frameCount_ > 0;
}

bool CSkinImage::LoadBmp() {
  // The former picture goes first, so a file rejected below leaves the object without frames.
  FreeBitmaps();
  std::vector<uint8_t> file;
  if (!ReadWhole(path_, file)) return false;
  if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M') return false;
  const uint8_t* info = file.data() + kFileHeaderBytes;
  const uint32_t infoSize = Le32(info);
  const int32_t width = static_cast<int32_t>(Le32(info + 4));
  const int32_t height = static_cast<int32_t>(Le32(info + 8));
  const uint16_t bits = Le16(info + 14);
  const uint32_t compression = Le32(info + 16);
  const uint32_t used = Le32(info + 32);
  const uint32_t pixelOffset = Le32(file.data() + 10);
  // Only positive heights pass, which in a BMP means rows stored bottom-up. The side limit also
  // keeps the 32-bit sizes below in range: 16384 * 16384 * 4 is 2^30.
  if (infoSize < kInfoHeaderBytes || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (!(compression == ce::BI_RGB || (compression == ce::BI_BITFIELDS && bits == 16))) return false;
  uint32_t entries = 0;
  // 16-bit pictures reserve three entries, the place of the channel masks. An 8-bit picture that
  // gives 0 colours used has the full 256, and deeper pictures have no table.
  if (bits == 16)
    entries = 3;
  else if (bits < 24)
    entries = used != 0 ? used : (1u << bits);
  if (entries > 256) return false;
  if (kFileHeaderBytes + kInfoHeaderBytes + entries * 4 > file.size()) return false;
  if (!SetGeometry(width)) return false;
  height_ = height;
  bitsPerPixel_ = bits;
  const uint32_t bytesPerPixel = bits / 8;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
  const uint64_t fileRow = (static_cast<uint64_t>(width) * bytesPerPixel + 3) / 4 * 4;
  // The offset is tested first so that the subtraction cannot wrap, and the product is 64-bit so
  // that it cannot overflow. The row copies below rely on this check.
  if (pixelOffset > file.size() || fileRow * static_cast<uint64_t>(height) > file.size() - pixelOffset) return false;
  const uint32_t frameRow = (static_cast<uint32_t>(frameWidth_) * bytesPerPixel + 3) / 4 * 4;
  frameBytes_ = frameRow * static_cast<uint32_t>(height);
  header_.assign((10 + entries) * 4, 0);
  std::memcpy(header_.data(), info, kInfoHeaderBytes);
  if (entries > 0) std::memcpy(header_.data() + kInfoHeaderBytes, file.data() + 54, entries * 4);
  for (int32_t j = 0; j < frameCount_; ++j) frames_[static_cast<size_t>(j)].assign(frameBytes_, 0);
  const size_t frameRowBytes = static_cast<size_t>(frameWidth_) * bytesPerPixel;
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* row = file.data() + pixelOffset + static_cast<size_t>(i) * fileRow;
    for (int32_t j = 0; j < frameCount_; ++j) {
      // Row i of the file lands in row height - 1 - i, which turns the bottom-up file into
      // top-down frames. The padding at the end of each frame row stays zero from assign.
      uint8_t* out = frames_[static_cast<size_t>(j)].data() + static_cast<size_t>(height - 1 - i) * frameRow;
      std::memcpy(out, row + static_cast<size_t>(j) * frameRowBytes, frameRowBytes);
    }
  }
  // The stored header is a plain 40-byte header (whatever the file's header size) describing
  // one top-down frame, followed by the colour table.
  const uint32_t plainSize = kInfoHeaderBytes;
  const uint16_t planes = 1;
  std::memcpy(header_.data(), &plainSize, 4);
  std::memcpy(header_.data() + 12, &planes, 2);
  // A negative height is how a DIB header marks top-down rows.
  const int32_t negHeight = -height;
  std::memcpy(header_.data() + 4, &frameWidth_, 4);
  std::memcpy(header_.data() + 8, &negHeight, 4);
  std::memcpy(header_.data() + 20, &frameBytes_, 4);
  // Writes the real table length, so a file that gave 0 now states 256, matching the entries
  // copied behind the header.
  if (bits <= 8) {
    const uint32_t clrUsed = entries;
    std::memcpy(header_.data() + 32, &clrUsed, 4);
  }
  return MakeFrameBitmaps();
}

bool CSkinImage::LoadJpeg() {
  if (!decoder_ && !LoadJpegDecoder()) return false;
  if (init_ == nullptr) return false;
  void* instance = nullptr;
  if (init_(&instance) != 0 || instance == nullptr) return false;
  instance_ = instance;
  setParameter_(instance_, ksjpeg::kParamOutputPlanes, 1);
  // The path length is passed in bytes, two for each UTF-16 unit, without the terminator.
  const ksjpeg::KsJpegInput input{path_.c_str(), static_cast<int32_t>(path_.size() * 2)};
  ksjpeg::KsJpegOutput out{};
  ksjpeg::KsJpegPictureInfo info{};
  const bool decoded = process_(instance_, &input, &out, &info) == 0;
  // Everything the conversion loop relies on is checked here: sizes within the limit, three planes
  // present and a layout the loop can handle.
  const bool usable = decoded && info.width > 0 && info.height > 0 && info.width <= kMaxSide &&
                      info.height <= kMaxSide && out.y != nullptr && out.u != nullptr && out.v != nullptr &&
                      out.layout >= 0 && out.layout <= 3;
  if (!usable) {
    uninit_(instance_);
    instance_ = nullptr;
    return false;
  }
  const int32_t width = info.width;
  const int32_t height = info.height;
  const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> picture(row * static_cast<size_t>(height), 0);
  const YuvTables t;
  for (int32_t y = 0; y < height; ++y) {
    // Layouts 2 and 3 share a chroma row between two picture rows, and layouts 1 and 3 share a
    // chroma column between two picture columns. In layout 3 the pixel at x = 5, y = 3 takes its
    // chroma from column 2, row 1.
    const int32_t cy = (out.layout == 2 || out.layout == 3) ? y / 2 : y;
    const uint8_t* yRow = out.y + static_cast<size_t>(y) * static_cast<size_t>(out.yStride);
    const uint8_t* uRow = out.u + static_cast<size_t>(cy) * static_cast<size_t>(out.uStride);
    const uint8_t* vRow = out.v + static_cast<size_t>(cy) * static_cast<size_t>(out.vStride);
    uint8_t* dst = picture.data() + static_cast<size_t>(y) * row;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = (out.layout == 1 || out.layout == 3) ? x / 2 : x;
      const int32_t l = t.luma[yRow[x]];
      const uint8_t u = uRow[cx];
      const uint8_t v = vRow[cx];
      // Bytes are written blue, green, red, the order of a 24-bit DIB. For example Y = 235 with U
      // = V = 128 gives 254 in each channel.
      dst[3 * x] = Clamp(l + t.blueU[u]);
      dst[3 * x + 1] = Clamp(l - t.greenU[u] - t.greenV[v]);
      dst[3 * x + 2] = Clamp(l + t.redV[v]);
    }
  }
  // The planes have been fully converted by now, so the decoder instance can end. The library
  // stays loaded for the next picture.
  uninit_(instance_);
  instance_ = nullptr;
  // Unlike LoadBmp, the former frames are released only once decoding has succeeded.
  FreeBitmaps();
  if (!SetGeometry(width)) return false;
  height_ = height;
  bitsPerPixel_ = 24;
  const uint32_t frameRow = (static_cast<uint32_t>(frameWidth_) * 3 + 3) / 4 * 4;
  frameBytes_ = frameRow * static_cast<uint32_t>(height);
  header_.assign(10 * 4, 0);
  ce::BITMAPINFOHEADER h{};
  h.biSize = kInfoHeaderBytes;
  h.biWidth = frameWidth_;
  // The height is positive here although the frame rows are top-down. MakeFrameBitmaps puts the
  // negative height into its own copy of the header.
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = ce::BI_RGB;
  h.biSizeImage = frameBytes_;
  std::memcpy(header_.data(), &h, sizeof h);
  for (int32_t j = 0; j < frameCount_; ++j) {
    auto& frame = frames_[static_cast<size_t>(j)];
    frame.assign(frameBytes_, 0);
    for (int32_t r = 0; r < height; ++r) {
      std::memcpy(frame.data() + static_cast<size_t>(r) * frameRow,
                  picture.data() + static_cast<size_t>(r) * row + static_cast<size_t>(j) * frameWidth_ * 3,
                  static_cast<size_t>(frameWidth_) * 3);
    }
  }
  return MakeFrameBitmaps();
}

// Expects frames_, header_ and the sizes to be set and the bitmap slots to be empty, as both
// readers ensure through FreeBitmaps; a handle still in a slot would be overwritten and lost. Each
// frame passes through a temporary DIB section, and BitBlt converts it to the screen's depth.
bool CSkinImage::MakeFrameBitmaps() {
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const int bpp = ce::GetDeviceCaps(screen, ce::BITSPIXEL);
  // The DIB section describes one top-down frame.
  std::vector<uint8_t> info = header_;
  const int32_t topDown = -height_;
  std::memcpy(info.data() + 8, &topDown, 4);
  bool ok = true;
  for (int32_t j = 0; j < frameCount_ && ok; ++j) {
    const ce::HBITMAP device = ce::CreateBitmap(frameWidth_, height_, 1, static_cast<ce::UINT>(bpp), nullptr);
    if (!device) {
      ok = false;
      break;
    }
    void* bits = nullptr;
    const ce::HBITMAP dib = ce::CreateDIBSection(screen, reinterpret_cast<const ce::BITMAPINFO*>(info.data()),
                                                 ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
    if (dib && bits != nullptr) {
      // One copy is enough because the frame rows carry the same 4-byte padding as the rows of the
      // DIB section.
      std::memcpy(bits, frames_[static_cast<size_t>(j)].data(), frameBytes_);
      const ce::HDC src = ce::CreateCompatibleDC(screen);
      const ce::HDC dst = ce::CreateCompatibleDC(screen);
      const ce::HGDIOBJ oldSrc = ce::SelectObject(src, dib);
      const ce::HGDIOBJ oldDst = ce::SelectObject(dst, device);
      ce::BitBlt(dst, 0, 0, frameWidth_, height_, src, 0, 0, ce::SRCCOPY);
      // The old objects go back before the deletes, because GDI does not delete a bitmap that is
      // still selected into a device context.
      ce::SelectObject(src, oldSrc);
      ce::SelectObject(dst, oldDst);
      ce::DeleteDC(src);
      ce::DeleteDC(dst);
    }
    if (dib) ce::DeleteObject(dib);
    bitmaps_[static_cast<size_t>(j)] = device;
  }
  ce::ReleaseDC(ce::HWND{}, screen);
  return ok;
}

// The handle stays owned by this object and is deleted by FreeBitmaps, so callers must not delete
// it. Slots past the frame count give a null handle.
ce::HBITMAP CSkinImage::GetFrameBitmap(int32_t n) const {
  if (n < 0 || n >= kMaxFrames) return ce::HBITMAP{};
  return bitmaps_[static_cast<size_t>(n)];
}

uint32_t CSkinImage::PixelColour(const uint8_t* row, int32_t x) const {
  switch (bitsPerPixel_) {
    case 8: {
      // The palette entry's RGB.
      const uint8_t* q = header_.data() + kInfoHeaderBytes + 4u * row[x];
      // An index beyond a short colour table counts as black. With 16 entries the header holds 104
      // bytes, so index 16 would start at 104 and is refused.
      if (static_cast<size_t>(q - header_.data()) + 4 > header_.size()) return 0;
      return ce::RGB(q[2], q[1], q[0]);
    }
    case 16: {
      // The decoded 5-6-5 value, widened to 8 bits per channel.
      const uint16_t v = Le16(row + 2 * x);
      const uint32_t r = (v >> 11) & 31;
      const uint32_t g = (v >> 5) & 63;
      const uint32_t b = v & 31;
      // Repeating the top bits in the low ones maps the full range: 31 becomes 248 | 7 = 255,
      // where a bare shift would stop at 248. A key colour must equal the widened value to match.
      return ce::RGB(static_cast<ce::BYTE>((r << 3) | (r >> 2)), static_cast<ce::BYTE>((g << 2) | (g >> 4)),
                     static_cast<ce::BYTE>((b << 3) | (b >> 2)));
    }
    case 24:
      return ce::RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default:
      return ce::RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

ce::HRGN CSkinImage::CreateRegion(uint32_t keyColour, int32_t frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= frames_.size()) return ce::HRGN{};
  const std::vector<uint8_t>& pixels = frames_[static_cast<size_t>(frame)];
  if (pixels.empty() || frameWidth_ <= 0 || height_ <= 0) return ce::HRGN{};
  // Recovers the padded row length that the readers used, since the buffer holds exactly height_
  // rows.
  const size_t row = pixels.size() / static_cast<size_t>(height_);
  ce::HRGN result{};
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* line = pixels.data() + static_cast<size_t>(y) * row;
    int32_t start = -1;
    // Runs one step past the last column so that a run touching the right edge is closed. The
    // width test comes first in solid and prevents a read there. With width 6 and the key at
    // columns 0 and 3, the runs are 1 to 3 and 4 to 6, right ends excluded.
    for (int32_t x = 0; x <= frameWidth_; ++x) {
      const bool solid = x < frameWidth_ && PixelColour(line, x) != keyColour;
      if (solid && start < 0) start = x;
      if (!solid && start >= 0) {
        const ce::HRGN run = ce::CreateRectRgn(start, y, x, y + 1);
        // The first run becomes the result itself. Later runs are merged into it and then deleted,
        // since CombineRgn copies their area and leaves the handle with the caller.
        if (!result) {
          result = run;
        } else {
          ce::CombineRgn(result, result, run, ce::RGN_OR);
          ce::DeleteObject(run);
        }
        start = -1;
      }
    }
  }
  return result;
}

}  // namespace kinolet
