// Region objects and the clip region of a DC.
#include <algorithm>

#include "ce/gdi.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce {
namespace {

using gdi::RegionObject;

// Call with g.mu held. A handle that is unknown or not a region gives null after reporting the
// error, so callers only return their own failure value.
std::shared_ptr<RegionObject> FindRegion(gdi::State& g, HRGN h) {
  auto r = g.FindAs<RegionObject>(h, gdi::Kind::Region);
  if (!r) gdi::Fail(ERROR_INVALID_HANDLE);
  return r;
}

// Lets callers pass corners in either order: (10,8,2,3) becomes {2,3,10,8}.
RECT Ordered(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// An empty rectangle becomes an empty list, because RegionKind counts entries and would call a
// list holding one empty rectangle SIMPLEREGION.
gdi::RectList Single(const RECT& r) { return gdi::Empty(r) ? gdi::RectList{} : gdi::RectList{r}; }

// The DC's clip in DC coordinates: its clip region, else its own bounds.
gdi::RectList ClipOf(gdi::State& g, gdi::DcObject& d) {
  if (d.state.clip) return *d.state.clip;
  if (d.memory) {
    const gdi::Surface& s = d.state.bitmap.object->surface;
    return {RECT{0, 0, s.Width(), s.Height()}};
  }
  const gdi::Surface& s = g.Screen().surface;
  // The visible list is in screen coordinates: it is cut to the screen, then moved by the negated
  // origin. With origin (10,20), {10,20,110,70} becomes {0,0,100,50}.
  return gdi::OffsetRects(gdi::IntersectRects(d.visible, RECT{0, 0, s.Width(), s.Height()}), -d.origin.x, -d.origin.y);
}

// Passes the current clip in DC coordinates to op and stores what it returns. A DC without a clip
// region therefore gets an explicit one, started from its bounds.
template <class Op>
int ChangeClip(HDC dc, Op op) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  d->state.clip = op(ClipOf(g, *d));
  // Reports the kind of the clip TargetOf computes for drawing, not that of the list just stored.
  return gdi::RegionKind(gdi::TargetOf(g, *d).clip);
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  return HRGN(g.Add(std::make_shared<RegionObject>(Single(Ordered(left, top, right, bottom)))));
}

HRGN CreateRectRgnIndirect(LPCRECT rect) {
  if (rect == nullptr) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Called without holding g.mu, since CreateRectRgn takes the lock itself.
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Replaces the contents of dst, which must already be a region; dst may also be a or b, because
// CombineRects builds a new list before the assignment.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = FindRegion(g, dst);
  auto ra = FindRegion(g, a);
  // The range test relies on the RGN_ constants being consecutive from RGN_AND to RGN_COPY.
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  std::shared_ptr<RegionObject> rb;
  // RGN_COPY uses a alone, so b is not looked up and may be null.
  if (mode != RGN_COPY) {
    rb = FindRegion(g, b);
    if (!rb) return ERROR;
  }
  d->rects = gdi::CombineRects(ra->rects, rb ? rb->rects : gdi::RectList{}, mode);
  return gdi::RegionKind(d->rects);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto r = FindRegion(g, region);
  if (!r) return ERROR;
  r->rects = gdi::OffsetRects(std::move(r->rects), dx, dy);
  return gdi::RegionKind(r->rects);
}

// An empty region gives the box {0,0,0,0} and NULLREGION.
int GetRgnBox(HRGN region, LPRECT box) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto r = FindRegion(g, region);
  if (!r || box == nullptr) return ERROR;
  *box = gdi::BoundsOf(r->rects);
  return gdi::RegionKind(r->rects);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto r = FindRegion(g, region);
  return r && gdi::RectsContain(r->rects, x, y) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto ra = FindRegion(g, a);
  auto rb = FindRegion(g, b);
  if (!ra || !rb) return FALSE;
  // Two regions are equal when no point belongs to just one of them, so the same area cut into
  // different rectangles still compares equal.
  return gdi::CombineRects(ra->rects, rb->rects, RGN_XOR).empty() ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto r = FindRegion(g, region);
  if (!r) return FALSE;
  r->rects = Single(Ordered(left, top, right, bottom));
  return TRUE;
}

// Returns the full count even when fewer rectangles are copied: with 3 in the region and maxRects
// 2, it copies 2 and returns 3. Null rects only asks for the count.
DWORD GetRegionRects(HRGN region, DWORD maxRects, RECT* rects) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto r = FindRegion(g, region);
  if (!r) return 0;
  if (rects != nullptr) std::copy_n(r->rects.begin(), std::min<size_t>(maxRects, r->rects.size()), rects);
  return static_cast<DWORD>(r->rects.size());
}

int SelectClipRgn(HDC dc, HRGN region) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  if (!region) {
    // Without a clip region, ClipOf falls back to the bounds of the DC.
    d->state.clip.reset();
  } else {
    auto r = FindRegion(g, region);
    if (!r) return ERROR;
    // The DC keeps its own copy of the rectangles, so later changes to the region do not alter the
    // clip.
    d->state.clip = r->rects;
  }
  return gdi::RegionKind(gdi::TargetOf(g, *d).clip);
}

int GetClipBox(HDC dc, LPRECT box) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d || box == nullptr) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  const gdi::Target t = gdi::TargetOf(g, *d);
  *box = gdi::BoundsOf(t.clip);
  // Moves the box from target to DC coordinates. An empty clip is left out so that its box stays
  // {0,0,0,0}.
  if (!t.clip.empty()) OffsetRect(box, -t.origin.x, -t.origin.y);
  return gdi::RegionKind(t.clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ChangeClip(dc,
                    [&](gdi::RectList clip) { return gdi::IntersectRects(clip, Ordered(left, top, right, bottom)); });
}

// Subtracting {0,0,10,4} from the clip {0,0,10,10} leaves {0,4,10,10}; an empty rectangle removes
// nothing.
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ChangeClip(dc, [&](gdi::RectList clip) {
    return gdi::CombineRects(clip, Single(Ordered(left, top, right, bottom)), RGN_DIFF);
  });
}

}  // namespace ce
