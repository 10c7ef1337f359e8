// CPhotoViewerDlg: one picture of the album at a time over the whole screen, with previous
// and next by button or swipe, rotation, a slideshow and two bars of buttons that a tap shows.
// Pictures are decoded ahead by a worker thread into a short chain (decode_chain.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ce/kernel.h"
#include "imaging/imaging.h"
#include "media/pictarn/album/pictarn_ids.h"
#include "media/pictarn/jpeg/decode_progress.h"
#include "media/pictarn/lists/object_list.h"
#include "media/pictarn/skin/skin_button.h"
#include "media/pictarn/viewer/decode_chain.h"
#include "mfc/cwnd.h"

namespace pictarn {

class CPhotoViewerDlg : public mfc::CDialog, public media::CSkinPanel, public CDecodeProgress {
 public:
  CPhotoViewerDlg();
  ~CPhotoViewerDlg() override;

  // Runs the viewer modally on picture `index` of the list (nothing for an empty list).
  void Open(media::CObjectList* list, int32_t index);
  bool closedByRequest() const { return m_closedByRequest; }
  bool closedByCard() const { return m_closedByCard; }

  ce::BOOL CheckCancel(int percent) override;

 protected:
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnPaint() override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnSkinControlClick(media::CSkinControl* control) override;

 private:
  enum Transition : int32_t { kImmediate = 0, kFromLeft = 1, kFromRight = 2 };

  int32_t Count() const { return m_pList != nullptr ? m_pList->count() : 0; }
  void CreateButtons();
  void SetPlayButtonImages(bool running);
  void StopSlideshow(bool stepBack);
  void ShowBars();
  void HideBarsAndRedraw();
  void EnableByPosition();
  void RedrawBarButtons();
  void DisableBarButtons();
  void ShowNext(bool swipe);
  void ShowPrevious(bool swipe);
  void SlideshowStep();
  // Navigation's direction (+1, -1; 0 none) and whether it wraps round the list.
  void BeginStep(int32_t step, bool wrap);
  // From a picture that cannot be decoded: on in the direction of travel over any number of
  // such pictures, or back to the picture shown last when none is left that way.
  void SkipFailed();
  void GiveUpWaiting();
  void PlaySoundClick();
  bool InsideBars(ce::POINT p) const;

  // The pipeline.
  bool FindDecodedPicture();
  void ShowPicture();
  void DrawPicture(int32_t transition);
  void RotatePicture();
  void StartBusyAnimation();
  void StopThreads();
  void Teardown();
  void FitOnScreen(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
  void ComposeFrame(mfc::CDC* memory) const;
  mfc::CString PathOf(int32_t index) const;
  static ce::DWORD DecodeAheadThread(ce::LPVOID self);
  static ce::DWORD BusyAnimationThread(ce::LPVOID self);
  void DecodeNode(CDecodedPicture* node);
  // Waits up to `ms` for the stop request or a new wanted picture.
  void WorkerWait(ce::DWORD ms);
  // Makes `index` the picture the worker decodes next, waking it when that is news.
  void WantPicture(int32_t index);

  int32_t m_screenWidth;
  int32_t m_screenHeight;
  ViewerBitmaps m_ids;
  ce::HBITMAP m_shown{};
  ce::RECT m_topBar{};
  ce::RECT m_bottomBar{};
  int32_t m_drawX = 0;
  int32_t m_drawY = 0;
  int16_t m_shownWidth = 0;
  int16_t m_shownHeight = 0;
  int32_t m_index = 0;
  uint8_t m_failed = 0;
  std::atomic<uint8_t> m_slideshow{0};
  uint8_t m_barsShown = 0;
  std::atomic<uint8_t> m_pictureShown{1};
  CDecodedPicture* m_current = nullptr;
  ce::CRITICAL_SECTION m_chainLock{};
  media::CSkinButton m_play;
  media::CSkinButton m_rotate;
  media::CSkinButton m_next;
  media::CSkinButton m_previous;
  media::CSkinButton m_exit;
  media::CObjectList* m_pList = nullptr;
  ce::POINT m_down{};
  uint8_t m_barsAtDown = 0;
  ce::HANDLE m_worker{};
  ce::HANDLE m_workerStop{};  // manual: set with the stop request
  ce::HANDLE m_workerRun{};   // manual: clear while the worker is held
  ce::HANDLE m_workerWake{};  // auto: set when the wanted picture changes
  std::array<int32_t, 13> m_slide{};
  int32_t m_slideLength = 0;
  ce::HANDLE m_busy{};
  ce::HANDLE m_busyRun{};
  std::array<std::unique_ptr<imaging::Image>, 8> m_cursor;
  std::atomic<uint8_t> m_stop{0};
  uint8_t m_closedByRequest = 0;
  uint8_t m_displayed = 0;
  uint8_t m_powerLostRepaint = 0;
  uint8_t m_busySuspended = 0;
  uint8_t m_workerSuspended = 0;
  uint8_t m_closedByCard = 0;
  uint8_t m_initialising = 0;
  uint8_t m_active = 0;
  mfc::CBitmap m_bars;
  media::CImageStrip m_playStrip;
  int32_t m_transition = kImmediate;
  int32_t m_step = 1;
  bool m_wrap = true;
  int32_t m_skipped = 0;
  int32_t m_lastGood = -1;  // the index of the picture shown last
  std::atomic<int32_t> m_wanted{0};
  ce::HWND m_window{};
};

}  // namespace pictarn
