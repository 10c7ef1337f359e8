/*
 * Loads plain 24-bit BMP files without holding the whole source picture in memory. ReadBmp24 reads
 * the 54 header bytes, lets ParseBmp24Header accept or decline them, fits the size with FitBmp24
 * and has CopyBmp24Rows fill a new DIB. The file is reached through a read callback, so the
 * parsing and copying do not depend on file handles. A null result covers both a declined file and
 * a failed read.
 */
#include "media/pictarn/picture/bmp24_reader.h"

#include <vector>

#include "ce/files.h"
#include "media/pictarn/picture/dib24.h"

namespace pictarn {

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

}  // namespace

std::optional<Bmp24Header> ParseBmp24Header(const uint8_t* bytes, uint64_t fileSize) {
  // The size is tested first, so a file shorter than both headers is declined before its bytes are
  // looked at.
  if (fileSize < kFileHeaderBytes + kInfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const uint8_t* info = bytes + kFileHeaderBytes;
  const auto width = static_cast<int32_t>(Le32(info + 4));
  const auto height = static_cast<int32_t>(Le32(info + 8));
  if (Le32(info) != kInfoHeaderBytes || Le16(info + 12) != 1 || Le16(info + 14) != 24 || Le32(info + 16) != 0) {
    return std::nullopt;
  }
  if (width <= 0 || height <= 0) return std::nullopt;
  // Both sides must be under 512 to decline: 500 x 500 is refused, 600 x 100 is taken.
  if (width < kBmp24MinSide && height < kBmp24MinSide) return std::nullopt;
  Bmp24Header h;
  h.width = width;
  h.height = height;
  h.dataOffset = Le32(bytes + 10);
  // A row of 513 pixels has 1539 bytes and takes 1540 in the file.
  h.stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  if (h.dataOffset < kFileHeaderBytes + kInfoHeaderBytes) return std::nullopt;
  // The last row is counted without its padding, so a file that ends right after the final pixel
  // still passes.
  const uint64_t lastRowEnd =
      h.dataOffset + h.stride * static_cast<uint64_t>(height - 1) + static_cast<uint64_t>(width) * 3;
  if (lastRowEnd > fileSize) return std::nullopt;
  return h;
}

// 1600 x 1200 in an 800 x 480 box first becomes 800 x 600 by width, then 640 x 480 by height. The
// second step works on the reduced size, so it can only shrink the picture further and the width
// stays inside the box.
void FitBmp24(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t* outWidth,
              int32_t* outHeight) {
  int64_t w = width;
  int64_t h = height;
  if (w > boxWidth) {
    h = static_cast<int64_t>(static_cast<float>(boxWidth) / static_cast<float>(w) * static_cast<float>(h));
    w = boxWidth;
  }
  if (h > boxHeight) {
    w = static_cast<int64_t>(static_cast<float>(boxHeight) / static_cast<float>(h) * static_cast<float>(w));
    h = boxHeight;
  }
  *outWidth = static_cast<int32_t>(w < 1 ? 1 : w);
  *outHeight = static_cast<int32_t>(h < 1 ? 1 : h);
}

bool CopyBmp24Rows(const Bmp24Header& header, const Bmp24ReadAt& read, int32_t targetWidth, int32_t targetHeight,
                   uint8_t* target, uint32_t targetStride) {
  std::vector<uint8_t> row(static_cast<size_t>(header.width) * 3);
  for (int32_t i = 0; i < targetHeight; ++i) {
    // Picks the source row by integer scaling: from 1200 rows to 480, target row 1 takes row 2 and
    // row 479 takes row 1197. The 64-bit product avoids overflow. File and target are both
    // bottom-up, so no flip is needed.
    const int64_t sourceRow = static_cast<int64_t>(i) * header.height / targetHeight;
    if (!read(header.dataOffset + static_cast<uint64_t>(sourceRow) * header.stride, row.data(),
              static_cast<uint32_t>(row.size()))) {
      return false;
    }
    uint8_t* out = target + static_cast<size_t>(i) * targetStride;
    for (int32_t j = 0; j < targetWidth; ++j) {
      const size_t sourceColumn = static_cast<size_t>(static_cast<int64_t>(j) * header.width / targetWidth);
      out[j * 3 + 0] = row[sourceColumn * 3 + 0];
      out[j * 3 + 1] = row[sourceColumn * 3 + 1];
      out[j * 3 + 2] = row[sourceColumn * 3 + 2];
    }
  }
  return true;
}

ce::HBITMAP ReadBmp24(const char16_t* path, int32_t width, int32_t height) {
  const ce::HANDLE file =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (file == ce::INVALID_HANDLE_VALUE) return ce::HBITMAP{};
  const uint64_t fileSize = ce::GetFileSize(file, nullptr);
  auto readAt = [file](uint64_t offset, uint8_t* buffer, uint32_t size) {
    // SetFilePointer gets a signed 32-bit distance and no high part here, so larger offsets are
    // refused before the cast.
    if (offset > 0x7FFFFFFFu) return false;
    if (ce::SetFilePointer(file, static_cast<ce::LONG>(offset), nullptr, ce::FILE_BEGIN) != offset) return false;
    ce::DWORD got = 0;
    return ce::ReadFile(file, buffer, size, &got, nullptr) != 0 && got == size;
  };
  uint8_t head[kFileHeaderBytes + kInfoHeaderBytes] = {};
  ce::HBITMAP dib{};
  const std::optional<Bmp24Header> header =
      readAt(0, head, sizeof head) ? ParseBmp24Header(head, fileSize) : std::nullopt;
  if (header) {
    int32_t tw = 0;
    int32_t th = 0;
    FitBmp24(header->width, header->height, width, height, &tw, &th);
    uint8_t* bits = nullptr;
    dib = CreateDib24(tw, th, &bits);
    if (dib && !CopyBmp24Rows(*header, readAt, tw, th, bits, Dib24Stride(tw))) {
      ce::DeleteObject(dib);
      dib = ce::HBITMAP{};
    }
  }
  ce::CloseHandle(file);
  return dib;
}

}  // namespace pictarn
