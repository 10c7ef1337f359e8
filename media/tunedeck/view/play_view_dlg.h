// CPlayViewDlg: the now-playing screen (dialog 102) over the music browser: title and time,
// play/pause, stop, previous, next, and the panel with seek and volume sliders, the play-mode
// toggles and the back button that a tap on the picture area brings up.
#pragma once

#include <memory>

#include "media/tunedeck/player/media_events.h"
#include "media/tunedeck/skin/skin_controls.h"
#include "media/tunedeck/view/play_control.h"
#include "mfc/cwnd.h"

namespace tunedeck {

class CMusicMainDlg;

inline constexpr ce::UINT kIddPlayView = 102;

// The layout of one screen size.
struct PlayLayout {
  bool wide;              // 480x272
  uint32_t skinOffset;    // background, labels and sliders
  uint32_t buttonOffset;  // the nine skin buttons (3000 on the device variant)
  ce::RECT picture, inner;
  ce::POINT play, next, previous, stop, random, repeat, pictureA;
  ce::RECT title, time, seek, volume;
  int32_t fontHeight;
};
PlayLayout PlayLayoutFor(int32_t screenWidth, bool deviceVariant);

class CPlayViewDlg : public mfc::CDialog, public CSkinOwner, public IPlayHost {
 public:
  CPlayViewDlg(CMusicMainDlg& owner, int32_t indexToOpen);
  ~CPlayViewDlg() override;
  // Creates the modeless dialog over the browser and shows it.
  bool CreateView();
  // The browser's listener passes the end of a song on.
  void OnCompletion();
  // The storage card changed: layout back to normal, controls disabled.
  void ResetAndDisable();
  CPlayControl& Control() { return *m_control; }
  bool PanelShown() const { return m_panelShown; }

  void OnSkinNotify(media::CSkinControl* control, int32_t code) override;
  void RedrawControl(CSkinControl* control) override;

 protected:
  ce::BOOL OnInitDialog() override;
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC*) override { return ce::TRUE; }
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void PostNcDestroy() override {}

  void StartRepeatTimer() override;
  void StopRepeatTimer() override;
  void SetMp3Status(uint32_t value) override;
  mfc::CString InvalidText() override;

 private:
  void BuildControls();
  void ShowShown();  // the play control's state onto the controls
  void ShowPanel(bool shown);
  void ApplyModeChecks();
  void PrevNext(bool next, bool byKey);
  void AfterTransportClick();

  CMusicMainDlg& m_owner;
  int32_t m_indexToOpen;
  CMediaEventThread m_mediaEvents;
  PlayLayout m_layout{};
  mfc::CString m_folder;  // the program's folder (sounds)
  CImageStrip m_strip;
  std::unique_ptr<CPlayControl> m_control;
  std::unique_ptr<CSkinButton> m_back, m_playPause, m_stop, m_previous, m_next, m_random, m_repeat, m_pictureA,
      m_pictureB;
  std::unique_ptr<CSkinSlider> m_seek, m_volume;
  std::unique_ptr<CSkinLabel> m_title, m_time;
  int32_t m_images[16] = {};
  int32_t m_background = -1;
  bool m_panelShown = false;
  bool m_panelJustShown = false;
  bool m_keyGuard = false;
  bool m_seekDragging = false;
  bool m_resumeOnWake = true;
  int32_t m_keptVolumeThumb = 0;
  int32_t m_lastSeekThumb = 0;
  ce::DWORD m_lastLanguage = 0;
};

}  // namespace tunedeck
