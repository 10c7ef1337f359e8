// Up to 28 pictures loaded from PNG files, drawn whole or in part, opaque or alpha-blended.
#pragma once

#include <array>
#include <cstdint>

#include "ce/types.h"
#include "mfc/cdc.h"

class CPngList {
 public:
  static constexpr int kCapacity = 28;

  CPngList();
  virtual ~CPngList();
  CPngList(const CPngList&) = delete;
  CPngList& operator=(const CPngList&) = delete;

  // Loads the picture into the next slot: its index, or -1 when it cannot be loaded (the
  // count stays, so the next picture takes the same slot) or the list is full.
  int Add(const char16_t* path);
  // Draws the src rectangle of picture `index` into dst. Blended: stretched to dst with the
  // constant alpha and the picture's own alpha. Opaque: dst's size copied from src's origin.
  // Index -1, an empty slot or a null dc draw nothing.
  void Draw(mfc::CDC* dc, int index, bool useAlpha, uint8_t constantAlpha, const ce::RECT* dst,
            const ce::RECT* src) const;

  int Count() const { return count_; }
  ce::HBITMAP Bitmap(int index) const;

 private:
  int count_ = 0;
  std::array<ce::HBITMAP, kCapacity> slots_{};
};
