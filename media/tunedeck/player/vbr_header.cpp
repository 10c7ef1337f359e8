// Xing / VBRI frame counts. The frame search runs over every position up to n - 100, so a
// header that follows padding is still found.
#include "media/tunedeck/player/vbr_header.h"

#include <cstring>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"

namespace tunedeck {
namespace {

uint32_t Be32(const uint8_t* p) {
  // Widened before the shift, as a byte of 0x80 or more moved 24 places would overflow an int.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

}  // namespace

int64_t VbrLengthFromFrames(const uint8_t* data, size_t n) {
  // Keeps n - 100 from wrapping round, as size_t is unsigned.
  if (n <= 100) return 0;
  const size_t limit = n - 100;
  size_t i = 0;
  bool found = false;
  while (i < limit) {
    if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
      found = true;
      break;
    }
    // A byte after 0xFF that failed the test is not itself 0xFF, so no frame can start there and
    // both are skipped.
    i += data[i] == 0xFF ? 2 : 1;
  }
  if (!found) return 0;
  const uint8_t h1 = data[i + 1], h2 = data[i + 2], h3 = data[i + 3];
  const int version = (h1 >> 3) & 3;
  const int layer = (h1 >> 1) & 3;
  const int rateIndex = (h2 >> 2) & 3;
  const int mode = (h3 >> 6) & 3;
  static constexpr int64_t kRates[4] = {44100, 48000, 32000, 99999};
  int64_t rate = kRates[rateIndex];
  if (version == 2) rate /= 2;
  if (version == 0) rate /= 4;
  int64_t samples = layer == 3 ? 384 : 1152;
  if (version != 3 && layer == 1) samples = 576;
  // The Xing header follows the 4-byte frame header and the side information, whose size depends
  // on the version and on mono (mode 3).
  const size_t side = version == 3 ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
  int64_t frames = 0;
  // i < n - 100, and both headers end within 100 bytes of the frame start.
  const size_t xing = i + 4 + side;
  if (std::memcmp(data + xing, "Xing", 4) == 0) {
    const uint32_t flags = Be32(data + xing + 4);
    if ((flags & 1) == 0) return 0;
    frames = static_cast<int32_t>(Be32(data + xing + 8));
  } else if (std::memcmp(data + i + 36, "VBRI", 4) == 0) {
    frames = static_cast<int32_t>(Be32(data + i + 36 + 14));
  } else {
    return 0;
  }
  // A count above 2^31 - 1 turned negative in the cast and is refused here. 10,000 frames of 1152
  // samples at 44100 Hz give 2,612,244,897 units, about 261 s.
  if (frames <= 0) return 0;
  // Up to 2^31 frames: the product needs more than 64 bits.
  return static_cast<int64_t>(static_cast<__int128>(frames) * samples * 10'000'000 / rate);
}

int64_t readVbrHeader(const mfc::CString& path) {
  using namespace ce;
  HANDLE f = CreateFile(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  uint8_t head[10];
  DWORD got = 0;
  LONG skip = 0;
  if (ReadFile(f, head, sizeof head, &got, nullptr) && got == sizeof head && std::memcmp(head, "ID3", 3) == 0 &&
      head[3] != 0xFF && head[4] != 0xFF && head[6] < 0x80 && head[7] < 0x80 && head[8] < 0x80 && head[9] < 0x80) {
    // Each size byte carries 7 bits: 0, 0, 2, 1 give 2 x 128 + 1 = 257, and the 10-byte tag header
    // makes 267.
    skip = (head[6] << 21 | head[7] << 14 | head[8] << 7 | head[9]) + 10;
    // From ID3v2.4 on, this flag announces a 10-byte footer that the size leaves out.
    if (head[3] >= 4 && (head[5] & 0x10) != 0) skip += 10;
  }
  std::vector<uint8_t> buf(4096);
  DWORD n = 0;
  const bool ok = SetFilePointer(f, skip, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                  ReadFile(f, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr);
  CloseHandle(f);
  return ok ? VbrLengthFromFrames(buf.data(), n) : 0;
}

}  // namespace tunedeck
