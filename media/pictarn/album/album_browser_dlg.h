// CAlbumBrowserDlg: the album's main window. It scans the flash disk and the storage card for
// JPEG pictures, shows them as a vertically scrolling grid of thumbnails made by a low-priority
// worker, scrolls and flings with the finger, and opens the full-screen viewer on a tap.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ce/kernel.h"
#include "media/pictarn/album/pictarn_ids.h"
#include "media/pictarn/lists/object_list.h"
#include "media/pictarn/picture/memory_dc.h"
#include "media/pictarn/picture/photo_item.h"
#include "media/pictarn/skin/skin_button.h"
#include "media/pictarn/viewer/photo_viewer_dlg.h"
#include "mfc/cstringarray.h"
#include "mfc/cwnd.h"

class XmlResource;

namespace pictarn {

// "Folder" of [NavFolder] (comma-separated) as excluded folder paths, each with a backslash.
void ParseExcludedFolders(const mfc::CString& value, mfc::CStringArray& out);

class CAlbumBrowserDlg : public mfc::CDialog, public CThumbCellOwner, public media::CSkinPanel {
 public:
  explicit CAlbumBrowserDlg(XmlResource* strings);
  ~CAlbumBrowserDlg() override;

  // Writes "IfPhotoIsAlive"; true when the value was set.
  static bool ReportAlive(ce::DWORD value);

  // For tests and tools: the pictures found and how many still lack a thumbnail.
  const media::CObjectList& pictures() const { return m_pictures; }
  int32_t scrollOffset() const { return m_scrollOffset; }

 protected:
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC*) override { return ce::TRUE; }
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnSkinControlClick(media::CSkinControl* control) override;

 private:
  enum TouchState : int32_t { kPressed = 0, kDragging = 1, kFlinging = 2, kIdle = 3 };

  void CreateCanvas();
  void ScanAll();
  void BuildCells();
  void DrawAllFrames();
  // With no picture found: says so in the grid, naming the missing card when there is none.
  void DrawEmptyNotice();
  void StartWorker();
  void EndWorker(ce::DWORD waitMs);
  void ResumeWorker();
  // After the viewer: the held worker resumes and timer 3 reports again.
  void ResumeAfterViewer();
  void ReportOrWarn(ce::DWORD value);
  void CopyCanvasToScreen();
  void Scroll(int32_t delta);
  void OpenPicture();
  void StorageCardInserted();
  void Stop();
  int32_t Rows() const;
  static ce::DWORD ThumbnailWorker(ce::LPVOID self);
  static ce::DWORD DragScrollThread(ce::LPVOID self);

  XmlResource* m_strings;
  int32_t m_screenWidth;
  int32_t m_screenHeight;
  bool m_variant;
  AlbumLayout m_layout;
  AlbumBitmaps m_ids;
  mfc::CBitmap m_background;
  media::CObjectList m_pictures;
  std::vector<std::unique_ptr<CThumbCell>> m_cells;  // one per picture, same index
  media::CSkinButton m_exit;
  CPhotoViewerDlg m_viewer;
  mfc::CString m_title;
  mfc::CStringArray m_patterns;
  mfc::CStringArray m_excluded;
  CMemoryDC m_canvas;
  int32_t m_gridTop;
  ce::POINT m_downPoint{};
  ce::POINT m_lastPoint{};
  ce::POINT m_upPoint{};
  std::array<int32_t, 3> m_deltas{};
  std::array<int32_t, 13> m_slide{};
  int32_t m_slideLength = 0;
  uint8_t m_firstScan = 1;
  uint8_t m_workerSuspended = 0;
  uint8_t m_ignorePen = 0;
  std::atomic<uint8_t> m_catch{0};
  uint8_t m_opening = 0;
  std::atomic<uint8_t> m_stop{0};
  std::atomic<uint8_t> m_dirty{0};
  std::atomic<uint8_t> m_workerFinished{0};
  uint8_t m_cardScanned = 0;
  ce::HANDLE m_worker{};
  std::atomic<uint8_t> m_workerStop{0};
  ce::HANDLE m_workerRun{};  // manual: clear while the worker is held
  ce::HANDLE m_dragThread{};
  std::atomic<int32_t> m_touch{kIdle};
  std::atomic<int32_t> m_withoutThumbnail{0};
  ce::HANDLE m_upMouseEvent{};
  std::atomic<int32_t> m_scrollOffset{0};
  std::atomic<int32_t> m_scrollDelta{0};
  std::atomic<uint8_t> m_dragBusy{0};
  ce::HWND m_window{};
};

}  // namespace pictarn
