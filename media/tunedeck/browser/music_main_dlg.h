// CMusicMainDlg: Tunedeck's main window (dialog 105, "Music"): songs, albums, authors or the
// play list in the scrolling list; owns the graph player and the shared play state, binds
// Songstore, prepares the database on a worker thread and follows the storage card.
#pragma once

#include <atomic>
#include <memory>

#include "media/tunedeck/library/music_library.h"
#include "media/tunedeck/list/music_list_ctrl.h"
#include "media/tunedeck/player/graph_player.h"
#include "media/tunedeck/player/media_events.h"
#include "media/tunedeck/skin/skin_controls.h"
#include "media/tunedeck/view/play_state.h"
#include "mfc/cwnd.h"

namespace tunedeck {

class CPlayViewDlg;

inline constexpr ce::UINT kIddMusicMain = 105;
// The 320x240 screen's first paint slides in from the right by these steps (they add up to the
// screen's width), one every 50 ms.
inline constexpr int32_t kSlideInSteps[] = {89, 88, 55, 34, 21, 13, 8, 5, 3, 2, 1, 1};
inline constexpr ce::DWORD kSlideInStepMs = 50;

class CMusicMainDlg : public mfc::CDialog, public CSkinOwner, public IPlayCompletion, public IListSource {
 public:
  CMusicMainDlg();
  ~CMusicMainDlg() override;

  PlayState& State() { return m_state; }
  CGraphPlayer& Player() { return *m_player; }
  IMusicLibrary& Library() { return m_library; }
  CPlayViewDlg* PlayView() { return m_playView.get(); }
  int32_t ViewType() const { return m_viewType; }
  // Marks the play list's current row when the list shows the play list's view.
  void MarkCurrentRow();
  void CloseProgram();

  void OnPlayComplete() override;
  void OnSkinNotify(media::CSkinControl* control, int32_t code) override;
  void RedrawControl(CSkinControl* control) override;
  int32_t ListCount() override;
  mfc::CString RowText(int32_t position) override;

 protected:
  ce::BOOL OnInitDialog() override;
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC*) override { return ce::TRUE; }
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  static ce::DWORD DatabaseWorker(ce::LPVOID self);
  static ce::DWORD DragWorker(ce::LPVOID self);
  void PrepareDatabase();
  void Compose(ce::HDC dc);  // the whole screen
  void SlideIn(ce::HDC dc);
  void EnableButtons(bool enabled);
  void CheckTab(int32_t view);
  void SetCaption(const char16_t* name);
  void SwitchTab(int32_t tab);
  void OnTextTap(int32_t position);
  void OnIconTap(int32_t position);
  void RebuildPlayListFor(int32_t position);
  bool PlayListMatchesView() const;
  void OpenPlayView(int32_t position);
  void DestroyPlayView();
  void StorageCard(ce::WPARAM removed);
  mfc::CString Text(const char16_t* name);
  // The box that tells how many songs the full library left out.
  void ToldLeftOut(int32_t leftOut);

  PlayState m_state;
  std::unique_ptr<CGraphPlayer> m_player;
  CMediaEventThread m_mediaEvents;  // after the player: ends before it
  CSongstoreBinding m_library;
  std::unique_ptr<CPlayViewDlg> m_playView;
  std::unique_ptr<CMusicListCtrl> m_list;
  CImageStrip m_strip;
  std::unique_ptr<CSkinButton> m_close, m_tabs[4];
  std::unique_ptr<CSkinLabel> m_caption;
  int32_t m_background = -1;
  bool m_wide = false;
  int32_t m_viewType = 0;
  int32_t m_pendingTab = 4;
  int32_t m_playListType = 4;
  int32_t m_rebuildKey = 4;
  int32_t m_playListFolder = -1;
  int32_t m_shownFolder = -1;
  std::atomic<bool> m_busy{false};
  bool m_firstPaint = true;
  bool m_dropPen = false;  // pen messages queued before a tab switch are dropped
  ce::HANDLE m_prepareDone{};
  ce::HANDLE m_prepareIdle{};  // auto-reset, set while no preparation runs
  ce::HANDLE m_upMouse{};      // wakes the drag worker (private to this dialog)
  std::atomic<bool> m_quit{false};
  ce::HANDLE m_dragThread{};
  mfc::CString m_folder;
  ce::DWORD m_uiThread = 0;
};

}  // namespace tunedeck
