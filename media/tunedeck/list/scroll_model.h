// The scrolling music list's pages and pen handling without drawing: six rows a page, four
// pages kept rendered in a ring of page bitmaps, drags and flings paced by two 80-ms timers
// and a worker. The user-interface thread and the fling worker both move the ring: every
// operation runs under one lock, the one the list draws its pages under.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tunedeck {

inline constexpr int32_t kRowsPerPage = 6;
inline constexpr int32_t kDragThreshold = 6;  // pixels of pen movement that start a drag

enum DragState : int32_t { kDragPressed = 0, kDragging = 1, kFlinging = 2, kDragIdle = 3 };

struct ListHit {
  int32_t position = -1;  // page x 6 + row, -1 outside
  bool icon = false;      // in the icon column
};

// The lock of a list's pages; taken again by the thread that holds it (renderPage runs under it).
class IListLock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~IListLock() = default;
};

class CScrollModel {
 public:
  // renderPage(page, bitmap) renders a page's rows into one of the four page bitmaps. lock: the
  // list's drawing lock; null: a lock of the model's own.
  CScrollModel(int32_t rowHeight, int32_t iconWidth, std::function<void(int32_t page, int32_t bitmap)> renderPage,
               IListLock* lock = nullptr)
      : m_rowHeight(rowHeight), m_iconWidth(iconWidth), m_render(std::move(renderPage)), m_lock(lock) {}

  int32_t Height() const { return kRowsPerPage * m_rowHeight; }
  void Rebuild(int32_t count);
  // Positive delta moves towards the start.
  void Scroll(int32_t delta);
  ListHit HitTest(int32_t x, int32_t y) const;

  int32_t Count() const;
  int32_t CurrentPage() const;
  int32_t Offset() const { return m_offset.load(); }
  int32_t LastPage() const;
  int32_t RowsOnLastPage() const;
  // Bitmap index of ring slot 0 current, 1 previous, 2 next, 3 after next.
  int32_t Slot(int i) const;

  // Pen handling (inside: the point is within the list). PenUp: true for a tap.
  void PenDown(int32_t y, bool inside);
  void PenMove(int32_t y);
  bool PenUp();
  // Timer 1: true when the worker should be woken. Timer 2: the fling slows down.
  bool Timer1() const;
  void Timer2();
  // One step of the fling worker; true when the fling has ended (timers to stop).
  bool WorkerStep();

  int32_t State() const { return m_state.load(); }
  int32_t Velocity() const { return m_velocity.load(); }
  void SetVelocity(int32_t v);
  int32_t DragOffset() const { return m_accumulated.load(); }
  bool Busy() const { return m_busy.load(); }

 private:
  class Guard {
   public:
    explicit Guard(const CScrollModel& model);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    const CScrollModel& m_model;
  };
  void EndFling();
  void ScrollLocked(int32_t delta);
  int32_t m_rowHeight;
  int32_t m_iconWidth;
  std::function<void(int32_t, int32_t)> m_render;
  IListLock* m_lock;
  mutable std::recursive_mutex m_ownLock;
  int32_t m_count = 0;
  int32_t m_lastPage = 0;
  int32_t m_page = 0;
  std::atomic<int32_t> m_offset{0};
  std::array<int32_t, 4> m_ring{0, 3, 1, 2};

  std::atomic<int32_t> m_state{kDragIdle};
  int32_t m_lastY = 0;
  std::array<int32_t, 3> m_history{0, 0, 0};  // [0] the last move's delta
  std::atomic<int32_t> m_accumulated{0};
  std::atomic<int32_t> m_velocity{0};
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_interrupted{false};
};

// A slider's thumb: range = width - thumb width; a pen x puts the thumb at
// x - thumb width / 2 - 10 - left, clamped to 0..range.
struct SliderGeometry {
  int32_t left = 0;
  int32_t width = 0;
  int32_t thumbWidth = 0;
  int32_t Range() const { return width - thumbWidth; }
  int32_t PositionAt(int32_t penX) const;
};

}  // namespace tunedeck
