/*
 * Tracks which page of a list is at the top and how far it is scrolled, and turns pen strokes into
 * taps, drags and flings. Pen events set the state and, when a drag is released, a velocity;
 * WorkerStep scrolls by that velocity while Timer2 shrinks it to zero. Crossing a page edge
 * rotates the four-bitmap ring and draws just the page that newly comes near. Positive deltas move
 * towards the start of the list, negative ones towards its end.
 */
#include "media/tunedeck/list/scroll_model.h"

#include <algorithm>
#include <cstdlib>

namespace tunedeck {

// Uses the owner's lock when one was given, so that scrolling and the owner's drawing exclude each
// other; otherwise the model's own.
CScrollModel::Guard::Guard(const CScrollModel& model) : m_model(model) {
  if (m_model.m_lock != nullptr)
    m_model.m_lock->Lock();
  else
    m_model.m_ownLock.lock();
}

CScrollModel::Guard::~Guard() {
  if (m_model.m_lock != nullptr)
    m_model.m_lock->Unlock();
  else
    m_model.m_ownLock.unlock();
}

int32_t CScrollModel::Count() const {
  Guard guard(*this);
  return m_count;
}

int32_t CScrollModel::CurrentPage() const {
  Guard guard(*this);
  return m_page;
}

int32_t CScrollModel::LastPage() const {
  Guard guard(*this);
  return m_lastPage;
}

int32_t CScrollModel::RowsOnLastPage() const {
  Guard guard(*this);
  // Subtracting 1 first makes a full last page count as 6: 12 rows give 6, 13 give 1.
  return m_count == 0 ? 0 : (m_count - 1) % kRowsPerPage + 1;
}

int32_t CScrollModel::Slot(int i) const {
  Guard guard(*this);
  return m_ring[static_cast<size_t>(i)];
}

void CScrollModel::SetVelocity(int32_t v) {
  Guard guard(*this);
  m_velocity = v;
}

void CScrollModel::Rebuild(int32_t count) {
  Guard guard(*this);
  m_count = count < 0 ? 0 : count;
  m_lastPage = m_count == 0 ? 0 : (m_count - 1) / kRowsPerPage;
  // Ring entries are the bitmaps of the current, previous, next and next but one page. Bitmap 3
  // starts as the previous one, which page 0 lacks, and is the first to be reused when scrolling
  // forward.
  m_ring = {0, 3, 1, 2};
  for (int32_t page = 0; page < 4; ++page) m_render(page, page);
  m_page = 0;
  m_offset = 0;
}

// Clears the velocity alone; WorkerStep sees the zero and changes the state.
void CScrollModel::EndFling() { m_velocity = 0; }

void CScrollModel::Scroll(int32_t delta) {
  Guard guard(*this);
  ScrollLocked(delta);
}

// Takes no lock itself: the caller must hold a Guard.
void CScrollModel::ScrollLocked(int32_t delta) {
  const int32_t h = Height();
  int32_t offset = m_offset.load();
  if (delta > 0) {
    if (offset >= delta) {
      offset -= delta;
    } else if (m_page > 0) {
      m_ring = {m_ring[1], m_ring[3], m_ring[0], m_ring[2]};  // the previous page becomes current
      --m_page;
      // With h 210, offset 20 and delta 50 the list lands at 180 on the previous page. A step back
      // crosses one page at most.
      offset = offset + h - delta;
      if (offset < 0) offset = 0;
      if (m_page > 0) m_render(m_page - 1, m_ring[1]);
    } else {
      offset = 0;
      EndFling();
    }
  } else if (delta < 0) {
    // The list comes to rest with its last row at the bottom of the view, never past it.
    const int32_t end = std::max(m_count * m_rowHeight - h, 0);
    // Positions here count from the top of the list. Eight rows of 35 with h 210 end at 70, so
    // offset 60 and delta -30 stop at 70, not 90.
    const int32_t at = std::min(m_page * h + offset - delta, end);
    if (at <= m_page * h + offset) {
      m_accumulated = 0;
      EndFling();
    } else {
      while (at >= (m_page + 1) * h) {
        m_ring = {m_ring[2], m_ring[0], m_ring[3], m_ring[1]};  // the next page becomes current
        ++m_page;
        if (m_page < m_lastPage - 1) m_render(m_page + 2, m_ring[3]);
      }
      offset = at - m_page * h;
    }
  }
  m_offset = offset;
}

// The position is not compared with the count, so it may lie past the last row. With rows of 35,
// page 1, offset 70 and y 150, the sum 220 falls on page 2, row 0: position 12.
ListHit CScrollModel::HitTest(int32_t x, int32_t y) const {
  Guard guard(*this);
  ListHit hit;
  if (x < 0 || y < 0 || y >= Height()) return hit;
  const int32_t absolute = y + m_offset.load();
  const int32_t page = m_page + absolute / Height();
  const int32_t row = (absolute % Height()) / m_rowHeight;
  hit.position = page * kRowsPerPage + row;
  hit.icon = x < m_iconWidth;
  return hit;
}

void CScrollModel::PenDown(int32_t y, bool inside) {
  Guard guard(*this);
  if (!inside) {
    m_state = kDragIdle;
    return;
  }
  // A touch during a fling makes the pending step at once and stops the motion. The state stays
  // kFlinging until WorkerStep turns it into a drag, so lifting the pen is not taken for a tap.
  if (m_state == kFlinging) {
    m_interrupted = true;
    const int32_t pending = m_velocity.load();  // the step the worker was about to make
    m_accumulated += pending;
    ScrollLocked(pending);
    m_history = {0, 0, 0};
    m_lastY = y;
    m_accumulated = 0;
    m_velocity = 0;
    return;
  }
  m_state = kDragPressed;
  m_lastY = y;
  m_accumulated = 0;
}

void CScrollModel::PenMove(int32_t y) {
  Guard guard(*this);
  if (m_state == kDragIdle) return;
  m_history = {y - m_lastY, m_history[0], m_history[1]};
  const int32_t delta = y - m_lastY;
  m_lastY = y;
  m_accumulated += delta;
  if (delta != 0 && std::abs(m_accumulated.load()) >= kDragThreshold) m_state = kDragging;
}

// Returns true for a tap, a press that never travelled kDragThreshold. A drag is applied to the
// offset here in one go, then flung at twice the last move but one: moves of 10 and then 6 give
// 20.
bool CScrollModel::PenUp() {
  Guard guard(*this);
  const int32_t state = m_state.load();
  if (state == kDragPressed) {
    m_state = kDragIdle;
    return true;
  }
  if (state == kDragging) {
    ScrollLocked(m_accumulated.load());
    m_state = kFlinging;
    m_busy = false;
    m_velocity = 2 * m_history[1];
  }
  return false;
}

bool CScrollModel::Timer1() const { return m_state != kDragPressed && !m_interrupted && !m_busy; }

void CScrollModel::Timer2() {
  Guard guard(*this);
  // Integer division rounds towards zero, so the fling does end: 20, 16, 12, 9, 7, 5, 4, 3, 2, 1,
  // 0.
  if (!m_busy && !m_interrupted) m_velocity = m_velocity.load() * 4 / 5;
}

bool CScrollModel::WorkerStep() {
  Guard guard(*this);
  if (m_busy) return false;
  m_busy = true;
  const int32_t v = m_velocity.load();
  m_accumulated += v;
  ScrollLocked(v);
  bool ended = false;
  // Tested after scrolling, because reaching either end of the list clears the velocity. True is
  // returned only when the motion ends without a touch having caught it.
  if (std::abs(m_velocity.load()) < 1) {
    if (m_interrupted) {
      m_state = kDragging;
      m_interrupted = false;
    } else {
      m_state = kDragIdle;
      ended = true;
    }
  }
  m_busy = false;
  return ended;
}

// Centres the thumb on the pen and keeps the result within 0 and Range().
int32_t SliderGeometry::PositionAt(int32_t penX) const {
  int32_t p = penX - thumbWidth / 2 - 10 - left;
  if (p < 0) p = 0;
  if (p > Range()) p = Range();
  return p;
}

}  // namespace tunedeck
