// CRgb565Scaler: nearest-neighbour resize (and turn) of an RGB565 picture through index
// tables. Rotation 0 writes the rows in reverse order: bottom-up decoder rows become top-down.
#pragma once

#include <cstdint>
#include <vector>

namespace miniframe {

struct Rgb565Picture {
  uint8_t* pixels;
  int32_t stride;  // bytes
};
struct ConstRgb565Picture {
  const uint8_t* pixels;
  int32_t stride;
};

class CRgb565Scaler {
 public:
  static constexpr int32_t kTypeRgb565 = 30;

  virtual ~CRgb565Scaler() = default;
  // (SW, SH, SW, SH, DW, DH, R): 1, or 0 for a rotation other than 0, 90, 180, 270 or bad sizes.
  virtual int32_t Init(int32_t sw, int32_t sh, int32_t sw2, int32_t sh2, int32_t dw, int32_t dh, int32_t rotation);
  // Writes DW x DH pixels (DH x DW for 90 and 270). Needs a successful Init.
  virtual int32_t Convert(const ConstRgb565Picture& source, const Rgb565Picture& destination) const;
  virtual int32_t Reserved() const { return 0; }
  virtual int32_t InputType() const { return kTypeRgb565; }
  virtual int32_t OutputType() const { return kTypeRgb565; }

  // Run mode (column runs) is used for rotation 0 when SW <= 2 DW.
  bool UsesRuns() const { return useRuns_; }
  const std::vector<int32_t>& ColumnTable() const { return columns_; }
  const std::vector<int32_t>& RowTable() const { return rows_; }
  // (byte length, source byte offset) pairs.
  const std::vector<std::pair<int32_t, int32_t>>& Runs() const { return runs_; }

 private:
  void ConvertRotation0(const ConstRgb565Picture& source, const Rgb565Picture& destination) const;

  int32_t sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0, rotation_ = 0;
  bool useRuns_ = false;
  std::vector<int32_t> columns_;  // byte offsets 2x
  std::vector<std::pair<int32_t, int32_t>> runs_;
  std::vector<int32_t> rows_;
};

// Entry i = int(i * source / destination) (truncated), so entry 0 is 0 and the last stays below source.
std::vector<int32_t> NearestTable(int32_t source, int32_t destination);

}  // namespace miniframe
