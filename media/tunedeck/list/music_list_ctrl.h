// CMusicListCtrl: the browser's list of six rows a page, drawn from four page bitmaps kept in
// a ring (CScrollModel), with a row's state icon (plain, playing, paused). The user-interface
// thread, the drag worker and the database worker draw and scroll it: one lock keeps its memory
// DC, its page bitmaps and the ring to one thread at a time.
#pragma once

#include <array>
#include <memory>

#include "ce/kernel.h"
#include "media/tunedeck/list/scroll_model.h"
#include "media/tunedeck/skin/skin_controls.h"
#include "mfc/cstring.h"

namespace tunedeck {

enum RowState : int32_t { kRowPlain = 1, kRowPlaying = 2, kRowPaused = 4 };

// Where the rows' texts come from (the browser).
class IListSource {
 public:
  virtual int32_t ListCount() = 0;
  virtual mfc::CString RowText(int32_t position) = 0;

 protected:
  ~IListSource() = default;
};

struct ListImages {
  // background: the browser's background picture, of which each page shows the part under the list.
  int32_t background = -1, evenRow = -1, oddRow = -1, plainIcon = -1, playingIcon = -1, pausedIcon = -1;
};

class CMusicListCtrl : private IListLock {
 public:
  CMusicListCtrl(IListSource& source, const CImageStrip& strip, ListImages images, bool wide, ce::HDC screen);
  ~CMusicListCtrl();
  CMusicListCtrl(const CMusicListCtrl&) = delete;
  CMusicListCtrl& operator=(const CMusicListCtrl&) = delete;

  const ce::RECT& Rect() const { return m_rect; }
  CScrollModel& Model() { return m_model; }
  void Rebuild();
  // Marks a position with a state (-1: no mark); the pages that show it are drawn again.
  void Mark(int32_t position, int32_t state);
  int32_t Marked() const { return m_marked; }
  // Draws the list at its place, shifted by an extra drag offset.
  void Draw(ce::HDC dc, int32_t extra = 0);
  // Suppresses the row backgrounds (after an icon tap) until the next text tap.
  void SetPlainRows(bool plain) { m_plainRows = plain; }

 private:
  void Lock() override { ce::EnterCriticalSection(&m_drawing); }
  void Unlock() override { ce::LeaveCriticalSection(&m_drawing); }
  void RenderPage(int32_t page, int32_t bitmap);
  void RenderAround();
  IListSource& m_source;
  const CImageStrip& m_strip;
  ListImages m_images;
  ce::RECT m_rect;
  int32_t m_rowHeight, m_iconWidth, m_textLeft;
  ce::CRITICAL_SECTION m_drawing{};
  ce::HDC m_mem{};
  std::array<ce::HBITMAP, 4> m_pages{};
  CScrollModel m_model;
  int32_t m_marked = -1;
  int32_t m_markState = kRowPlain;
  bool m_plainRows = false;
};

}  // namespace tunedeck
