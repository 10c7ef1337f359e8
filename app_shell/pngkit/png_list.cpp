/*
 * Keeps a fixed-size set of bitmaps loaded from files and draws parts of them by index. Add fills
 * the slots in order and its return value is the index that Bitmap and Draw take. The list owns
 * the handles until its destructor deletes them, so callers must not delete what Bitmap returns.
 */
#include "app_shell/pngkit/png_list.h"

#include "app_shell/pngkit/png_bitmap.h"
#include "ce/gdi.h"

CPngList::CPngList() { slots_.fill(ce::HBITMAP{}); }

CPngList::~CPngList() {
  for (int i = 0; i < count_; ++i) {
    if (slots_[static_cast<size_t>(i)]) {
      ce::DeleteObject(slots_[static_cast<size_t>(i)]);
      slots_[static_cast<size_t>(i)] = ce::HBITMAP{};
    }
  }
}

int CPngList::Add(const char16_t* path) {
  if (count_ >= kCapacity) return -1;
  // A failed load uses up no slot, so indices stay consecutive.
  const ce::HBITMAP bitmap = LoadPngBitmap(path);
  if (!bitmap) return -1;
  slots_[static_cast<size_t>(count_)] = bitmap;
  return count_++;
}

ce::HBITMAP CPngList::Bitmap(int index) const {
  if (index < 0 || index >= count_) return ce::HBITMAP{};
  return slots_[static_cast<size_t>(index)];
}

void CPngList::Draw(mfc::CDC* dc, int index, bool useAlpha, uint8_t constantAlpha, const ce::RECT* dst,
                    const ce::RECT* src) const {
  const ce::HBITMAP bitmap = Bitmap(index);
  if (!bitmap || dc == nullptr || dst == nullptr || src == nullptr) return;
  const ce::HDC memory = ce::CreateCompatibleDC(dc->GetSafeHdc());
  if (!memory) return;
  const ce::HGDIOBJ previous = ce::SelectObject(memory, bitmap);
  const int dstWidth = dst->right - dst->left, dstHeight = dst->bottom - dst->top;
  if (useAlpha) {
    // The bitmap's own premultiplied alpha is scaled further by constantAlpha; 255 leaves it as it
    // is.
    const ce::BLENDFUNCTION blend{ce::AC_SRC_OVER, 0, constantAlpha, ce::AC_SRC_ALPHA};
    ce::AlphaBlend(dc->GetSafeHdc(), dst->left, dst->top, dstWidth, dstHeight, memory, src->left, src->top,
                   src->right - src->left, src->bottom - src->top, blend);
  } else {
    // Copies pixels without scaling: the destination gives the size, only the source's left and
    // top count, and constantAlpha is ignored.
    ce::BitBlt(dc->GetSafeHdc(), dst->left, dst->top, dstWidth, dstHeight, memory, src->left, src->top, ce::SRCCOPY);
  }
  // The bitmap must be deselected so that the next Draw can select it into a new DC.
  ce::SelectObject(memory, previous);
  ce::DeleteDC(memory);
}
