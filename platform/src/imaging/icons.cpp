// Icons: a module's icon resource decoded into a premultiplied 32-bit bitmap, drawn by alpha
// blending. The icons of a device live in one table, so every process draws any of them.
#include "ce/icons.h"

#include <map>
#include <memory>
#include <mutex>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "imaging/imaging.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/common/guest_context.h"
#include "platform/src/imaging/decoders.h"

namespace ce {
namespace {

// The table entry owns the bitmap until DestroyIcon deletes it. The size is that of the decoded
// picture, which DrawIconEx uses when the caller gives none.
struct Icon {
  HBITMAP bitmap;
  int width = 0;
  int height = 0;
};

struct IconTable {
  explicit IconTable(sim::DeviceState&) {}
  // Guards both the map and the handle counter.
  std::mutex mu;
  std::map<uint32_t, Icon> icons;
  uint32_t next = 0x1C000001u;  // apart from every other kind of handle
};

IconTable& Icons() { return sim::DeviceExtension<IconTable>(*sim::Guest().device); }

// Copies the entry out so that the lock is not held while the caller draws. The copy shares the
// bitmap handle and does not own it.
bool Find(HICON icon, Icon* out) {
  IconTable& t = Icons();
  std::lock_guard lock(t.mu);
  const auto it = t.icons.find(icon.value);
  if (it == t.icons.end()) return false;
  *out = it->second;
  return true;
}

// Scales each colour by alpha, and the 127 rounds to nearest. For 0x80FF0000 alpha is 128 and red
// becomes (255 * 128 + 127) / 255 = 128, giving 0x80800000.
uint32_t Premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((argb >> shift) & 0xFFu) * a + 127) / 255) << shift;
  return out;
}

}  // namespace

HICON LoadIcon(HINSTANCE module, UINT id) {
  const std::u16string_view path = FindIconResource(module, id);
  if (path.empty()) return nullptr;
  const std::unique_ptr<imaging::Image> image = imaging::detail::LoadResourceImage(path);
  if (!image) return nullptr;
  std::vector<uint32_t> pixels(image->argb());
  // AlphaBlend with AC_SRC_ALPHA expects premultiplied colours. A picture without alpha is forced
  // opaque instead, since a zero top byte would make it blend as if it were transparent.
  for (uint32_t& p : pixels) p = image->hasAlpha() ? Premultiplied(p) : (p | 0xFF000000u);
  const HBITMAP bitmap =
      imaging::detail::DibSectionFromArgb(image->width(), image->height(), pixels.data(), true, false);
  if (!bitmap) return nullptr;
  IconTable& t = Icons();
  std::lock_guard lock(t.mu);
  // The counter only moves up, so a destroyed icon's handle is not given to the next icon.
  const uint32_t handle = t.next++;
  t.icons[handle] = Icon{bitmap, image->width(), image->height()};
  return HICON{handle};
}

BOOL DestroyIcon(HICON icon) {
  // The entry leaves the table under the lock and the bitmap is deleted after it is released. From
  // the erase on, Find no longer hands out this bitmap.
  Icon gone;
  {
    IconTable& t = Icons();
    std::lock_guard lock(t.mu);
    const auto it = t.icons.find(icon.value);
    if (it == t.icons.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    gone = it->second;
    t.icons.erase(it);
  }
  DeleteObject(gone.bitmap);
  return TRUE;
}

// A null `size` is reported with the same error as an unknown icon.
BOOL GetIconSize(HICON icon, SIZE* size) {
  Icon i;
  if (size == nullptr || !Find(icon, &i)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *size = SIZE{i.width, i.height};
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree, UINT flags) {
  // Only a plain full draw is accepted: step 0, no brush and flags exactly DI_NORMAL. Anything
  // else fails before the icon is looked up.
  if (step != 0 || flickerFree || (flags & DI_NORMAL) != DI_NORMAL || (flags & ~DI_NORMAL) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Icon i;
  if (!Find(icon, &i)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Its own memory DC each time: a bitmap is selected into one DC at a time.
  const HDC source = CreateCompatibleDC(dc);
  if (!source) return FALSE;
  const HGDIOBJ old = SelectObject(source, i.bitmap);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // A width or height of 0 or less means the icon's own size, which is what DrawIcon relies on;
  // other sizes stretch it.
  const BOOL ok = AlphaBlend(dc, x, y, width > 0 ? width : i.width, height > 0 ? height : i.height, source, 0, 0,
                             i.width, i.height, blend);
  // Deselecting the bitmap frees it for the next draw or for DestroyIcon.
  SelectObject(source, old);
  DeleteDC(source);
  return ok;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

}  // namespace ce
