/*
 * Fills, reads and tears down a table of bitmaps and named rectangles that several processes
 * share. The process that finds the table unloaded becomes the loader: it attaches, parses the XML
 * into the shared arrays and then publishes the ready state, while the others poll for it. Lookups
 * and drawing take no lock, relying on the arrays staying unchanged once ready. A reference count,
 * changed under a named mutex, decides which process deletes the bitmaps.
 */
#include "app_shell/lumguilib/image_table.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "ce/kernel.h"

namespace {

constexpr ce::DWORD kLoadPollMs = 100;
constexpr char16_t kTableMutexName[] = u"LumGuiLibSharedImageTable";

// Attach and detach of all processes take turns, so that a process that starts while the
// last one leaves never finds the table half torn down.
class TableTurn {
 public:
  // The name makes this one mutex across processes. If it can't be created, the caller goes on
  // without a turn, and the destructor has nothing to release.
  TableTurn() : mutex_(ce::CreateMutex(nullptr, ce::FALSE, kTableMutexName)) {
    if (mutex_) ce::WaitForSingleObject(mutex_, ce::INFINITE);
  }
  ~TableTurn() {
    if (!mutex_) return;
    ce::ReleaseMutex(mutex_);
    ce::CloseHandle(mutex_);
  }
  TableTurn(const TableTurn&) = delete;
  TableTurn& operator=(const TableTurn&) = delete;

 private:
  ce::HANDLE mutex_;
};

// The distance between two edges, held to the int range.
int Span(int from, int to) {
  // Subtracting in 64 bits avoids int overflow: from -2000000000 to 2000000000 is 4000000000,
  // which is held to 2147483647.
  return static_cast<int>(
      std::clamp<int64_t>(int64_t{to} - from, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An element that carries attributes; text and other nodes are passed over.
bool HasAttributes(const XmlNode& node) { return node.isElement() && node.attributes().length() > 0; }

}  // namespace

void CImageTable::Attach() {
  if (attached_) return;
  attached_ = true;
  {
    TableTurn turn;
    // Counting in and claiming the loader role happen in one turn, so two processes can't both see
    // the table unloaded.
    shared_.refCount.fetch_add(1, std::memory_order_acq_rel);
    if (shared_.loadState.load(std::memory_order_acquire) == kImageNotLoaded) {
      shared_.loadState.store(kImageLoading, std::memory_order_release);
      // Detach clears only the bitmap count, so the item count of an earlier load is reset here.
      shared_.bitmapCount = 0;
      shared_.itemCount = 0;
      loader_ = true;
    }
  }
  while (!loader_ && shared_.loadState.load(std::memory_order_acquire) != kImageReady) ce::Sleep(kLoadPollMs);
}

void CImageTable::FinishLoad() {
  // The release store pairs with the acquire load in Attach: a process that sees the ready state
  // also sees the entries written before it.
  if (loader_) shared_.loadState.store(kImageReady, std::memory_order_release);
}

void CImageTable::Detach() {
  if (!attached_) return;
  attached_ = false;
  TableTurn turn;
  // A loader that leaves before it is done must not keep the others waiting.
  if (loader_) shared_.loadState.store(kImageReady, std::memory_order_release);
  // fetch_sub returns the count before the subtraction, so 1 means this was the last process; with
  // 2, another still uses the bitmaps.
  if (shared_.refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  for (int i = 0; i < std::clamp(shared_.bitmapCount, 0, kMaxImageBitmaps); ++i) {
    ce::DeleteObject(ce::HBITMAP{shared_.bitmaps[i]});
    shared_.bitmaps[i] = 0;
  }
  shared_.bitmapCount = 0;
  shared_.loadState.store(kImageNotLoaded, std::memory_order_release);
}

void CImageTable::ParseXmlDoc() {
  // Processes other than the loader leave the shared arrays alone, even if they have parsed the
  // document.
  if (!loader_ || !document_) return;
  const XmlNode root = document_->selectSingleNode(u"ImageTable");
  xmldom::NodeList bitmaps = root.childNodes();
  bitmaps.reset();
  for (XmlNode node = bitmaps.nextNode(); node; node = bitmaps.nextNode()) {
    if (!HasAttributes(node)) continue;
    if (!ReadBitmapElement(node)) return;
  }
}

// A missing src or size ends the whole read, while an image that can't be decoded or has no free
// slot costs only its own items. Entries stored earlier stay in both cases.
bool CImageTable::ReadBitmapElement(const XmlNode& element) {
  const XmlAttributeMap attributes = element.attributes();
  mfc::CString src;
  if (!GetAttribute(u"src", &attributes, &src)) return false;
  mfc::CString path;
  path.Format(u"%sresources\\%s", programDir_, src);
  ce::SIZE size{0, 0};
  if (!GetAttribute(u"size", &attributes, &size)) return false;

  int bitmapIndex = -1;
  if (shared_.bitmapCount < kMaxImageBitmaps) {
    const ce::HBITMAP bitmap = DecodeImageBitmap(path);
    if (bitmap) {
      bitmapIndex = shared_.bitmapCount;
      shared_.bitmaps[bitmapIndex] = bitmap.value;
      shared_.bitmapCount = bitmapIndex + 1;
    }
  }
  if (bitmapIndex < 0) {
    ce::NKDbgPrintfW(u"LumGuiLib: image \"%s\" not loaded; its items are skipped\r\n", src.GetString());
    return true;
  }

  xmldom::NodeList items = element.childNodes();
  items.reset();
  for (XmlNode node = items.nextNode(); node; node = items.nextNode()) {
    const XmlAttributeMap itemAttributes = node.attributes();
    mfc::CString id;
    ce::POINT point{0, 0};
    if (!GetAttribute(u"id", &itemAttributes, &id) || !GetAttribute(u"point", &itemAttributes, &point)) return false;
    // An id needs room for its terminating zero, so the longest one kept has kImageNameUnits - 1
    // units.
    if (id.GetLength() >= kImageNameUnits) continue;
    if (shared_.itemCount >= kMaxImageItems) {
      ce::NKDbgPrintfW(u"LumGuiLib: more than %d image items; \"%s\" skipped\r\n", kMaxImageItems, id.GetString());
      continue;
    }
    const int index = shared_.itemCount;
    // The copy below writes no terminator; clearing the slot first supplies it and removes what an
    // earlier load left.
    std::fill(std::begin(shared_.itemNames[index]), std::end(shared_.itemNames[index]), u'\0');
    std::copy_n(id.GetString(), id.GetLength(), shared_.itemNames[index]);
    shared_.itemBitmap[index] = bitmapIndex;
    // Items give only their top left corner; the size comes from the bitmap element and is the
    // same for all its items.
    shared_.itemRect[index] = ImageItemRect{point.x, point.y, FarEdge(point.x, size.cx), FarEdge(point.y, size.cy)};
    shared_.itemCount = index + 1;
  }
  return true;
}

int CImageTable::NameToIndex(const char16_t* name) const {
  if (name == nullptr || name[0] == u'\0') return -1;
  const std::u16string_view wanted(name);
  const int count = std::clamp(shared_.itemCount, 0, kMaxImageItems);
  // A linear search with exact, case-sensitive comparison; if an id occurs twice, the lower index
  // wins.
  for (int i = 0; i < count; ++i) {
    if (wanted == std::u16string_view(shared_.itemNames[i])) return i;
  }
  return -1;
}

ce::HBITMAP CImageTable::GetImage(int bitmap) const {
  if (bitmap < 0 || bitmap >= std::clamp(shared_.bitmapCount, 0, kMaxImageBitmaps)) return nullptr;
  return ce::HBITMAP{shared_.bitmaps[bitmap]};
}

ce::HBITMAP CImageTable::GetItemImage(int item) const {
  if (item < 0 || item >= std::clamp(shared_.itemCount, 0, kMaxImageItems)) return nullptr;
  return GetImage(shared_.itemBitmap[item]);
}

bool CImageTable::GetItemRect(int item, ce::RECT* rect) const {
  if (item < 0 || item >= std::clamp(shared_.itemCount, 0, kMaxImageItems)) return false;
  const ImageItemRect& r = shared_.itemRect[item];
  *rect = ce::RECT{r.left, r.top, r.right, r.bottom};
  return true;
}

void CImageTable::Draw(ce::HDC dc, int item, bool alpha, const ce::RECT* dst, const ce::RECT* src) const {
  if (item < 0 || item >= std::clamp(shared_.itemCount, 0, kMaxImageItems)) return;
  const ce::HBITMAP bitmap = GetImage(shared_.itemBitmap[item]);
  if (!bitmap) return;
  const ImageItemRect& r = shared_.itemRect[item];
  const ce::RECT itemRect{r.left, r.top, r.right, r.bottom};
  // Without dst the item goes to the origin at its own size: an item at 10,20,42,52 fills
  // 0,0,32,32.
  const ce::RECT to = dst ? *dst : ce::RECT{0, 0, Span(r.left, r.right), Span(r.top, r.bottom)};
  const ce::RECT from = src ? *src : itemRect;
  const ce::HDC memory = ce::CreateCompatibleDC(dc);
  if (!memory) return;
  // GDI lets a bitmap be selected into only one context at a time, so this can fail for a handle
  // in use elsewhere; nothing is drawn then.
  const ce::HGDIOBJ previous = ce::SelectObject(memory, bitmap);
  if (previous) {
    if (alpha) {
      // The constant alpha of 0xFF leaves the blending to each pixel's own alpha, with colours
      // expected to be premultiplied.
      const ce::BLENDFUNCTION blend{ce::AC_SRC_OVER, 0, 0xFF, ce::AC_SRC_ALPHA};
      ce::AlphaBlend(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, memory, from.left, from.top,
                     from.right - from.left, from.bottom - from.top, blend);
    } else {
      // BitBlt doesn't scale: the destination sets the size and only the corner of the source
      // rectangle counts, whereas AlphaBlend above stretches one to the other.
      ce::BitBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, memory, from.left, from.top, ce::SRCCOPY);
    }
    ce::SelectObject(memory, previous);
  }
  ce::DeleteDC(memory);
}
