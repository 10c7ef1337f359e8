/*
 * Resizes an RGB565 picture by nearest neighbour, with an optional turn. Init checks the sizes and
 * builds a row table plus either byte runs or byte offsets for the columns; Convert only reads
 * them, so one Init serves many pictures of the same geometry. Rotation 0 takes its own path,
 * which copies whole runs and repeated rows, while the turned cases move one pixel at a time.
 * Strides arrive with each picture and are not checked against the sizes given to Init.
 */
#include "media/miniframe/pixel/rgb565_scaler.h"

#include <cstddef>
#include <cstring>

namespace miniframe {

namespace {
constexpr int32_t kMaxSide = 8192;

uint16_t PixelAt(const ConstRgb565Picture& p, int32_t x, int32_t y) {
  uint16_t v;
  std::memcpy(&v, p.pixels + static_cast<std::ptrdiff_t>(y) * p.stride + 2 * x, 2);
  return v;
}
void PutPixel(const Rgb565Picture& p, int32_t x, int32_t y, uint16_t v) {
  std::memcpy(p.pixels + static_cast<std::ptrdiff_t>(y) * p.stride + 2 * x, &v, 2);
}
}  // namespace

// Truncation keeps each index at or below its exact position: source 3 and destination 4 give a
// ratio of 0.75 and the table 0, 0, 1, 2. The destination must be above 0; Init checks this before
// calling.
std::vector<int32_t> NearestTable(int32_t source, int32_t destination) {
  std::vector<int32_t> table(static_cast<size_t>(destination));
  const double ratio = static_cast<double>(source) / static_cast<double>(destination);
  for (int32_t i = 0; i < destination; ++i) table[static_cast<size_t>(i)] = static_cast<int32_t>(i * ratio);
  return table;
}

int32_t CRgb565Scaler::Init(int32_t sw, int32_t sh, int32_t, int32_t, int32_t dw, int32_t dh, int32_t rotation) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || sw > kMaxSide || sh > kMaxSide || dw > kMaxSide || dh > kMaxSide) {
    return 0;
  }
  if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return 0;
  // Nothing is stored before the checks pass, so a refused Init leaves an earlier setup in force.
  sw_ = sw;
  sh_ = sh;
  dw_ = dw;
  dh_ = dh;
  rotation_ = rotation;
  rows_ = NearestTable(sh, dh);
  columns_.clear();
  runs_.clear();
  useRuns_ = rotation == 0 && sw <= 2 * dw;
  const std::vector<int32_t> cols = NearestTable(sw, dw);
  if (useRuns_) {
    int32_t start = cols[0];
    int32_t length = 1;
    for (size_t i = 1; i < cols.size(); ++i) {
      if (cols[i] == cols[i - 1] + 1) {
        ++length;
        continue;
      }
      // A repeated or skipped column ends the run. Columns 0, 0, 1, 2 give the pairs (2, 0) and
      // (6, 0): one pixel from offset 0, then three from offset 0 again.
      runs_.emplace_back(2 * length, 2 * start);
      start = cols[i];
      length = 1;
    }
    runs_.emplace_back(2 * length, 2 * start);
  } else {
    columns_.reserve(cols.size());
    for (int32_t c : cols) columns_.push_back(2 * c);
  }
  return 1;
}

void CRgb565Scaler::ConvertRotation0(const ConstRgb565Picture& source, const Rgb565Picture& destination) const {
  const uint8_t* previousSource = nullptr;
  uint8_t* previousRow = nullptr;
  for (int32_t y = 0; y < dh_; ++y) {
    const uint8_t* from = source.pixels + static_cast<std::ptrdiff_t>(rows_[static_cast<size_t>(y)]) * source.stride;
    uint8_t* to = destination.pixels + static_cast<std::ptrdiff_t>(dh_ - 1 - y) * destination.stride;
    // The row table never decreases, so equal source rows are neighbours and comparing with the
    // last one is enough.
    if (from == previousSource && previousRow != nullptr) {
      std::memcpy(to, previousRow, static_cast<size_t>(2 * dw_));  // same source row: copy the row just written
    } else if (useRuns_) {
      uint8_t* at = to;
      for (const auto& [length, offset] : runs_) {
        std::memcpy(at, from + offset, static_cast<size_t>(length));
        at += length;
      }
    } else {
      for (int32_t x = 0; x < dw_; ++x) std::memcpy(to + 2 * x, from + columns_[static_cast<size_t>(x)], 2);
    }
    previousSource = from;
    previousRow = to;
  }
}

int32_t CRgb565Scaler::Convert(const ConstRgb565Picture& source, const Rgb565Picture& destination) const {
  if (rows_.empty()) return 0;
  if (rotation_ == 0) {
    ConvertRotation0(source, destination);
    return 1;
  }
  // Plain pixel indices are needed here, as columns_ holds offsets already doubled to bytes.
  const std::vector<int32_t> cols = NearestTable(sw_, dw_);
  for (int32_t y = 0; y < dh_; ++y) {
    const int32_t sy = rows_[static_cast<size_t>(y)];
    for (int32_t x = 0; x < dw_; ++x) {
      switch (rotation_) {
        case 180:
          PutPixel(destination, x, y, PixelAt(source, cols[static_cast<size_t>(dw_ - 1 - x)], sy));
          break;
        case 90:
          // The target is DH wide and DW high: with DW 4 and DH 3, source pixel (0, 0) lands at x
          // 2, y 3.
          PutPixel(destination, dh_ - 1 - y, dw_ - 1 - x, PixelAt(source, cols[static_cast<size_t>(x)], sy));
          break;
        default:
          PutPixel(destination, y, x, PixelAt(source, cols[static_cast<size_t>(x)], sy));
          break;  // 270
      }
    }
  }
  return 1;
}

}  // namespace miniframe
