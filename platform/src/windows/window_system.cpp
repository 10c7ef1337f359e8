/*
 * Keeps the window tree, the z-order and the share of the screen that belongs to each window. A
 * change to the tree ends in Relayout, which recomputes the visible regions from the desktop down,
 * invalidates what was exposed and queues notices. The queue is delivered when a Session gives up
 * the lock, so listeners run without it. Windows live in windows_, and parents and children refer
 * to each other by plain pointers, which hold only until Unlink erases the window. Apart from the
 * listener list, the shared state relies on the caller holding the lock.
 */
#include "platform/src/windows/window_system.h"

#include <algorithm>
#include <unordered_set>

#include "platform/src/common/device_extension.h"

namespace ce::sim {
namespace {

constexpr int kCaptionHeight = 20;

struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The frame widths around the client area. A 100 x 60 window with WS_CAPTION has insets 1, 21, 1,
// 1 and so a client area of 98 x 38. The desktop (thread id 0) has no frame.
Insets NonClient(const Window& w) {
  Insets in;
  if (w.thread_id == 0) return in;
  if ((w.style & (WS_BORDER | WS_DLGFRAME)) != 0) in = Insets{1, 1, 1, 1};
  if ((w.style & WS_CAPTION) == WS_CAPTION) in.top += kCaptionHeight;
  return in;
}

bool Topmost(const Window& w) { return (w.ex_style & WS_EX_TOPMOST) != 0; }

}  // namespace

WindowSystem& Windows(DeviceState& device) {
  WindowSystem& ws = DeviceExtension<WindowSystem>(device);
  // Connects once per window system, on first use. The connecting code must not call Windows() for
  // the same device, as that would enter the same call_once again.
  std::call_once(ws.drawing_connected, [&ws] { ConnectWindowSystem(ws); });
  return ws;
}

WindowSystem& Windows(ThreadState& self) { return Windows(*self.device); }

WindowSystem::WindowSystem(DeviceState& d) : device(d) {
  auto desktop = std::make_unique<Window>();
  desktop->hwnd = HWND{d.ids.Next()};
  desktop->style = WS_VISIBLE;
  desktop->rect = RECT{0, 0, d.options.screen_width, d.options.screen_height};
  desktop->visible = Region(desktop->rect);
  desktop_ = desktop.get();
  windows_[desktop->hwnd.value] = std::move(desktop);
  std::lock_guard lock(d.thread_end_mu);
  // The hook holds `this`, so the window system must live as long as threads of the device can
  // end.
  d.thread_end_hooks.push_back([this](ThreadState& t) { OnThreadEnd(t); });
}

// ---- Session and listeners ----------------------------------------------------------

WindowSystem::Session::~Session() {
  // The lock goes first, because Flush takes it again. After an early Unlock() it is no longer
  // owned, and only notices queued since then remain to be delivered.
  if (lk_.owns_lock()) lk_.unlock();
  if (ws_.has_notices_.load()) ws_.Flush();
}

void WindowSystem::Session::Unlock() {
  lk_.unlock();
  if (ws_.has_notices_.load()) ws_.Flush();
}

// Takes the whole queue under the lock and copies the listeners under their own mutex, then calls
// them with neither held. A listener may therefore add or remove listeners or use the window
// system. One that is removed during the delivery can still be called from the copy.
void WindowSystem::Flush() {
  std::vector<std::pair<HWND, Region>> notices;
  {
    auto lk = device.scheduler.Lock();
    notices.swap(pending_notices_);
    has_notices_ = false;
  }
  std::vector<VisibleRegionListener> listeners;
  {
    std::lock_guard lock(listeners_mu_);
    for (auto& [id, l] : listeners_) listeners.push_back(l);
  }
  for (auto& [hwnd, region] : notices) {
    for (auto& l : listeners) l(hwnd, region);
  }
}

int WindowSystem::AddListener(VisibleRegionListener l) {
  std::lock_guard lock(listeners_mu_);
  const int id = next_listener_++;
  listeners_[id] = std::move(l);
  return id;
}

void WindowSystem::RemoveListener(int id) {
  std::lock_guard lock(listeners_mu_);
  listeners_.erase(id);
}

// ---- Look-ups -------------------------------------------------------------------------

Window* WindowSystem::Find(HWND hwnd) {
  // The pointer is good only while the lock is held; keep the handle and look it up again after
  // releasing it.
  const auto it = windows_.find(hwnd.value);
  return it == windows_.end() ? nullptr : it->second.get();
}

ThreadWindows& WindowSystem::ThreadOf(ThreadState& t) {
  // Creates the entry on first use, unlike FindThread, which returns null for a thread without
  // one.
  auto& slot = threads_[t.id];
  if (!slot) {
    slot = std::make_unique<ThreadWindows>();
    slot->thread_id = t.id;
    slot->thread = &t;
  }
  return *slot;
}

ThreadWindows* WindowSystem::FindThread(DWORD thread_id) {
  const auto it = threads_.find(thread_id);
  return it == threads_.end() ? nullptr : it->second.get();
}

// A window's rect counts from its parent's client area, so this and ClientScreenRect call each
// other up to the desktop. A captioned window at (10, 20) has its client area at (11, 41), and a
// child at (5, 5) in it lands on (16, 46).
RECT WindowSystem::ScreenRect(const Window& w) const {
  if (w.parent == nullptr) return w.rect;
  const RECT pc = ClientScreenRect(*w.parent);
  return RECT{w.rect.left + pc.left, w.rect.top + pc.top, w.rect.right + pc.left, w.rect.bottom + pc.top};
}

RECT WindowSystem::ClientScreenRect(const Window& w) const {
  const RECT r = ScreenRect(w);
  const Insets in = NonClient(w);
  RECT c{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
  // A window smaller than its frame gets an empty client area, not one with a negative size.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

RECT WindowSystem::ClientRect(const Window& w) const {
  const RECT c = ClientScreenRect(w);
  return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

bool WindowSystem::IsShown(const Window& w) const {
  for (const Window* p = &w; p != nullptr; p = p->parent) {
    if ((p->style & WS_VISIBLE) == 0) return false;
  }
  return true;
}

bool WindowSystem::IsInputEnabled(const Window& w) const {
  for (const Window* p = &w; p != nullptr; p = p->parent) {
    if ((p->style & WS_DISABLED) != 0) return false;
  }
  return true;
}

Window* WindowSystem::TopLevelOf(Window& w) {
  Window* p = &w;
  while (p->parent != nullptr && p->parent != desktop_) p = p->parent;
  return p == desktop_ ? nullptr : p;
}

// A window counts as its own descendant; SetParent relies on this to refuse a window as its own
// parent.
bool WindowSystem::IsDescendant(const Window& ancestor, const Window& w) const {
  for (const Window* p = &w; p != nullptr; p = p->parent) {
    if (p == &ancestor) return true;
  }
  return false;
}

// Walks down from the desktop, taking at each level the first visible child under the point, which
// is the topmost. A point on a window's frame ends the walk there, since children lie only within
// the client area. Shapes are tested in window coordinates, so a point outside the shape falls
// through to the sibling below.
Window* WindowSystem::HitTest(POINT pt) {
  Window* at = desktop_;
  for (;;) {
    const RECT client = ClientScreenRect(*at);
    if (at != desktop_ && !PtInRect(&client, pt)) return at;
    Window* next = nullptr;
    for (Window* c : at->children) {
      if ((c->style & WS_VISIBLE) == 0) continue;
      const RECT r = ScreenRect(*c);
      if (PtInRect(&r, pt) && (!c->shape || c->shape->Contains(POINT{pt.x - r.left, pt.y - r.top}))) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return at;
    at = next;
  }
}

// Parents come before their children; DestroyOnOwnThread takes its message order from this.
void WindowSystem::Collect(Window& w, std::vector<Window*>& out) {
  out.push_back(&w);
  for (Window* c : w.children) Collect(*c, out);
}

// ---- Z-order ------------------------------------------------------------------------

void WindowSystem::Restack(Window& w, HWND after) {
  if (w.parent == nullptr) return;
  auto& list = w.parent->children;
  list.erase(std::remove(list.begin(), list.end(), &w), list.end());
  const bool top_level = w.parent == desktop_;
  if (top_level && after == HWND_TOPMOST) w.ex_style |= WS_EX_TOPMOST;
  if (top_level && (after == HWND_NOTOPMOST || after == HWND_BOTTOM)) w.ex_style &= ~WS_EX_TOPMOST;
  // Children are listed topmost first, and on the desktop all WS_EX_TOPMOST windows come before
  // the normal ones. This finds the top place of w's own band.
  const auto band_start = [&] {
    if (!top_level || Topmost(w)) return list.begin();
    return std::find_if(list.begin(), list.end(), [](const Window* s) { return !Topmost(*s); });
  };
  auto at = band_start();
  if (after == HWND_BOTTOM) {
    at = list.end();
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    Window* sibling = Find(after);
    const auto it = std::find(list.begin(), list.end(), sibling);
    // w goes directly below the sibling; one not in the list leaves w at the top of its band.
    if (it != list.end()) at = std::next(it);
    // Keep the bands apart.
    if (top_level) {
      // With T1, T2, A in the list, a normal window placed after T1 would split the topmost band,
      // so it moves down to between T2 and A.
      const auto first_normal = std::find_if(list.begin(), list.end(), [](const Window* s) { return !Topmost(*s); });
      if (Topmost(w) && at > first_normal) at = first_normal;
      if (!Topmost(w) && at < first_normal) at = first_normal;
    }
  }
  list.insert(at, &w);
  if (!top_level) return;
  // Windows owned (directly or not) by w stay above it, in their order.
  std::vector<Window*> owned;
  // Follows the chain of owners up from o; an owner that no longer exists ends it.
  const auto owned_by_w = [&](const Window* o) {
    for (HWND h = o->owner; h;) {
      if (h == w.hwnd) return true;
      const Window* next = Find(h);
      h = next != nullptr ? next->owner : HWND{};
    }
    return false;
  };
  // Only owned windows below w need to move. Raising A in the list X, A, D, where A owns D, first
  // gives A, X, D and then D, A, X.
  const auto pos = std::find(list.begin(), list.end(), &w);
  for (auto it = std::next(pos); it != list.end(); ++it) {
    if (owned_by_w(*it)) owned.push_back(*it);
  }
  if (owned.empty()) return;
  for (Window* o : owned) list.erase(std::find(list.begin(), list.end(), o));
  list.insert(std::find(list.begin(), list.end(), &w), owned.begin(), owned.end());
}

// ---- Layout and exposure --------------------------------------------------------------

Region WindowSystem::Footprint(const Window& w) const {
  const RECT r = ScreenRect(w);
  Region footprint(r);
  if (w.shape) {
    // A copy, so that the stored shape stays relative to the window while this one moves to the
    // screen.
    Region shape = *w.shape;
    shape.Offset(r.left, r.top);
    footprint.Intersect(shape);
  }
  return footprint;
}

// `area` is what ancestors and higher siblings leave for w. Each visible child takes its part of
// the free client area, and the next ones share the rest: if the first covers columns 0 to 50 and
// the second 30 to 80, the second gets 50 to 80. What no child covers is w's own.
void WindowSystem::Layout(Window& w, Region area, std::vector<Window*>& changed) {
  Region client_free = area;
  client_free.Intersect(ClientScreenRect(w));
  for (Window* c : w.children) {
    if ((c->style & WS_VISIBLE) == 0) {
      std::vector<Window*> hidden;
      Collect(*c, hidden);
      for (Window* h : hidden) {
        // Only windows that had pixels are reported, so a hidden subtree is not announced again at
        // each layout.
        if (!h->visible.Empty()) {
          h->visible.Clear();
          changed.push_back(h);
        }
      }
      continue;
    }
    const Region footprint = Footprint(*c);
    Region child_area = client_free;
    child_area.Intersect(footprint);
    Layout(*c, std::move(child_area), changed);
    client_free.Subtract(footprint);
    // A child covers its parent only within the parent's client area.
    Region covered = footprint;
    covered.Intersect(ClientScreenRect(w));
    area.Subtract(covered);
  }
  if (!area.SamePixels(w.visible)) changed.push_back(&w);
  // The exposed part is computed by Relayout from the old region kept here.
  w.visible.Clear();
  w.visible.Add(area);
}

// Recomputes all visible regions. Windows in `moved`, with their descendants, are repainted
// wherever they are visible, because their old pixels lie elsewhere; others are repainted only
// where they gained pixels.
void WindowSystem::Relayout(const std::vector<Window*>& moved) {
  std::unordered_set<Window*> moved_all;
  for (Window* m : moved) {
    std::vector<Window*> subtree;
    Collect(*m, subtree);
    moved_all.insert(subtree.begin(), subtree.end());
  }
  std::vector<std::pair<Window*, Region>> before;
  before.reserve(windows_.size());
  // Layout overwrites the regions, so the old ones are copied first to tell what is new.
  for (auto& [id, w] : windows_) before.emplace_back(w.get(), w->visible);
  std::vector<Window*> changed;
  Layout(*desktop_, Region(desktop_->rect), changed);
  std::unordered_set<Window*> changed_set(changed.begin(), changed.end());
  for (auto& [w, old] : before) {
    const bool was_moved = moved_all.count(w) != 0;
    if (!was_moved && changed_set.count(w) == 0) continue;
    Region exposed = w->visible;
    if (!was_moved) exposed.Subtract(old);
    exposed.Intersect(ClientScreenRect(*w));
    if (!exposed.Empty()) {
      const RECT c = ClientScreenRect(*w);
      // Update regions are kept in client coordinates, while visible regions are in screen
      // coordinates.
      exposed.Offset(-c.left, -c.top);
      Invalidate(*w, exposed, true);
    }
    if (changed_set.count(w) != 0) {
      pending_notices_.emplace_back(w->hwnd, w->visible);
      has_notices_ = true;
    }
  }
}

void WindowSystem::Invalidate(Window& w, const Region& client_region, bool erase) {
  Region r = client_region;
  r.Intersect(ClientRect(w));
  if (r.Empty()) return;
  w.update.Add(r);
  // Once requested, erasing stays requested; a later call without it does not cancel it.
  w.erase = w.erase || erase;
  WakeThread(w.thread_id);
}

void WindowSystem::WakeThread(DWORD thread_id) {
  ThreadWindows* tw = FindThread(thread_id);
  if (tw == nullptr) return;
  tw->wake.set = true;
  device.scheduler.Signal(tw->wake);
}

// Queues a message for the window's thread; false when the thread has ended or the window is being
// destroyed.
bool WindowSystem::Post(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, POINT pt) {
  ThreadWindows* tw = FindThread(w.thread_id);
  if (tw == nullptr || tw->ended || tw->thread == nullptr || tw->thread->ended || w.destroying) return false;
  MSG m{};
  m.hwnd = w.hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(device.clock.NowMs());
  m.pt = pt;
  tw->thread->queue->messages.push_back(m);
  device.scheduler.Signal(*tw->thread->queue);
  return true;
}

// Removes w and its descendants from the tree and frees them, so pointers to them are dead
// afterwards. It does not expose what lay beneath; callers hide the window and call Relayout
// first.
void WindowSystem::Unlink(Window& w) {
  std::vector<Window*> subtree;
  Collect(w, subtree);
  if (w.parent != nullptr) {
    auto& list = w.parent->children;
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
  }
  std::unordered_set<uint32_t> gone;
  // Gathered for the whole subtree first, so that one pass over a queue drops the messages of
  // every window in it.
  for (Window* x : subtree) gone.insert(x->hwnd.value);
  for (Window* x : subtree) {
    if (ThreadWindows* tw = FindThread(x->thread_id)) {
      auto& timers = tw->timers;
      timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == x->hwnd; }),
                   timers.end());
      if (tw->thread) {
        auto& q = tw->thread->queue->messages;
        q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return gone.count(m.hwnd.value) != 0; }),
                q.end());
      }
    }
    if (focus == x->hwnd) focus = nullptr;
    if (capture == x->hwnd) capture = nullptr;
    if (foreground == x->hwnd) foreground = nullptr;
    if (!x->visible.Empty()) {
      // Holds the handle and an empty region, since the window itself is gone when the notice is
      // delivered.
      pending_notices_.emplace_back(x->hwnd, Region());
      has_notices_ = true;
    }
  }
  // Owned windows of other threads lose their owner.
  for (auto& [id, other] : windows_) {
    if (gone.count(other->owner.value) != 0) other->owner = nullptr;
  }
  for (Window* x : subtree) windows_.erase(x->hwnd.value);
}

HWND NewWindowHandle(WindowSystem& ws, std::unique_ptr<Window> w) {
  uint32_t id = ws.device.ids.Next();
  // Never hand out the values that name special windows.
  while (id == HWND_BROADCAST.value || id <= HWND_BOTTOM.value || id >= HWND_NOTOPMOST.value) id = ws.device.ids.Next();
  w->hwnd = HWND{id};
  ws.windows_[id] = std::move(w);
  return HWND{id};
}

// ---- Thread end -------------------------------------------------------------------------

void WindowSystem::OnThreadEnd(ThreadState& t) {
  {
    // The inner scope releases the lock and delivers the notices before ActivateNextIfLost takes
    // the lock again.
    Session s(*this);
    ThreadWindows* tw = FindThread(t.id);
    if (tw == nullptr) return;
    tw->ended = true;
    // Senders waiting on this thread return.
    for (auto& m : tw->inbox.sent) {
      // Both flags are set before the signal, so a sender that wakes finds its message finished
      // and failed.
      m->done = true;
      m->failed = true;
      device.scheduler.Signal(*m);
    }
    tw->inbox.sent.clear();
    tw->timers.clear();
    // Its windows go without messages: the code (and data) behind their procedures has ended.
    std::vector<Window*> all;
    Collect(*desktop_, all);
    std::vector<HWND> roots;
    bool was_shown = false;
    for (Window* w : all) {
      // Collects only the tops of the thread's subtrees: if the thread made A and its child B,
      // only A is listed. The desktop fails the first test, so its null parent is never read.
      if (w->thread_id == t.id && w->parent->thread_id != t.id) {
        roots.push_back(w->hwnd);
        // Must be read before WS_VISIBLE is cleared; one Relayout then serves all the roots.
        was_shown = was_shown || IsShown(*w);
        w->style &= ~WS_VISIBLE;
      }
    }
    if (was_shown) Relayout({});
    for (HWND h : roots) {
      if (Window* w = Find(h)) Unlink(*w);  // a root inside another one is already gone
    }
    // Comes after Unlink, which still needs this entry to clear the thread's queue.
    threads_.erase(t.id);
  }
  ActivateNextIfLost(t, *this);
}

}  // namespace ce::sim
