/*
 * Draws the play view and turns pen, key, timer and window messages into calls on CPlayControl.
 * After an action ShowShown copies the control's state into the skin controls and the browser is
 * told to mark its current row. A tap on the picture swaps title and time for a panel with seek,
 * volume, random, repeat and back; a second tap makes its sliders and back button usable, and six
 * seconds without a touch hide it again. Pictures and controls must exist before CPlayControl's
 * state can be shown, so OnInitDialog builds them first.
 */
#include "media/tunedeck/view/play_view_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/registry.h"
#include "ce/windows.h"
#include "media/tunedeck/browser/music_main_dlg.h"
#include "media/tunedeck/player/media_events.h"

namespace tunedeck {
namespace {

// Apart from kTimerRepeat, each timer is killed at its first tick in OnTimer and so acts once.
enum Timer : ce::UINT_PTR { kTimerRepeat = 1, kTimerKeyGuard = 2, kTimerOpen = 3, kTimerToggle = 4, kTimerPanel = 5 };
constexpr ce::UINT kActionCommand = 1;

// Right and bottom edges are outside: in a rectangle from 0 to 422, x 421 is in and 422 is not.
bool Inside(const ce::RECT& r, mfc::CPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Gives 0 when the key or the value cannot be read. The result is only compared with the last one,
// to notice a change.
ce::DWORD ShellLanguage() {
  ce::HKEY key{};
  ce::DWORD value = 0, size = sizeof value, type = 0;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, 0, &key) == ce::ERROR_SUCCESS) {
    ce::RegQueryValueEx(key, u"ShellLang", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
    ce::RegCloseKey(key);
  }
  return value;
}

}  // namespace

// Any width but 480 gets the small layout. The values are positional, so their order must match
// PlayLayout's fields. Rectangles are left, top, right, bottom; sums such as 17 + 291 are left
// plus width.
PlayLayout PlayLayoutFor(int32_t screenWidth, bool deviceVariant) {
  if (screenWidth == 480) {
    return {true,
            2000,
            deviceVariant ? 3000u : 2000u,
            {0, 0, 422, 272},
            {0, 34, 422, 238},
            {403, 0},
            {403, 68},
            {403, 136},
            {403, 204},
            {351, 239},
            {311, 239},
            {4, 238},
            {17, 242, 17 + 291, 242 + 24},
            {310, 242, 310 + 82, 242 + 24},
            {25, 238, 25 + 281, 238 + 31},
            {105, 8, 105 + 210, 8 + 20},
            24};
  }
  return {false,
          0,
          0,
          {0, 0, 268, 240},
          {0, 33, 268, 213},
          {255, 0},
          {255, 60},
          {255, 120},
          {255, 180},
          {215, 216},
          {184, 216},
          {4, 213},
          {13, 216, 13 + 168, 216 + 22},
          {185, 216, 185 + 60, 216 + 22},
          {13, 216, 13 + 166, 216 + 20},
          {73, 10, 73 + 140, 10 + 20},
          18};
}

CPlayViewDlg::CPlayViewDlg(CMusicMainDlg& owner, int32_t indexToOpen)
    : mfc::CDialog(kIddPlayView, &owner), m_owner(owner), m_indexToOpen(indexToOpen) {
  m_mediaEvents.Start(owner.Player());
}

// Media events stop first, while the window and the other members still exist.
CPlayViewDlg::~CPlayViewDlg() {
  m_mediaEvents.Stop();
  if (m_hWnd) DestroyWindow();
}

bool CPlayViewDlg::CreateView() {
  if (!Create(kIddPlayView, &m_owner)) return false;
  ShowWindow(ce::SW_SHOW);
  // Create has already run OnInitDialog, so the slider exists. The wide layout puts its thumb back
  // to this value each time the panel opens.
  if (m_volume) m_keptVolumeThumb = ThumbOfVolumeLevel(static_cast<int32_t>(LumGetVolumeRate()), m_volume->Range());
  return true;
}

// Needs m_folder set, since the controls are built with it. The background goes into the strip
// first, as every control refers to it.
void CPlayViewDlg::BuildControls() {
  const bool variant = LumRegistryGetFlag(u"HW_Sku") == 1 && LumRegistryGetFlag(u"Project_Define") == 5;
  m_layout = PlayLayoutFor(ce::GetSystemMetrics(ce::SM_CXSCREEN), variant);
  // Two offsets, because the variant replaces the buttons but not the background: stop is picture
  // 310 on the small screen, 2310 on the wide one and 3310 on the variant.
  const uint32_t s = m_layout.skinOffset, b = m_layout.buttonOffset;
  m_background = m_strip.AddBitmap(190 + s);
  auto add = [&](uint32_t id) { return m_strip.AddBitmap(id); };
  // Picture number 0 for the disabled state means there is none and becomes index -1, as for the
  // random and repeat toggles.
  auto button = [&](ce::POINT at, uint32_t n, uint32_t p, uint32_t d, bool toggle) {
    return std::make_unique<CSkinButton>(*this, m_strip, at.x, at.y, add(n + b), add(p + b), d != 0 ? add(d + b) : -1,
                                         toggle, m_folder);
  };
  // 0 and 1 serve the unchecked play/pause button, 3 and 4 the checked one; 2 is shared. ShowShown
  // swaps them.
  m_images[0] = add(180 + b), m_images[1] = add(181 + b), m_images[2] = add(182 + b);
  m_images[3] = add(183 + b), m_images[4] = add(184 + b);
  m_playPause = std::make_unique<CSkinButton>(*this, m_strip, m_layout.play.x, m_layout.play.y, m_images[0],
                                              m_images[1], m_images[2], false, m_folder);
  m_next = button(m_layout.next, 205, 206, 207, false);
  m_previous = button(m_layout.previous, 200, 201, 202, false);
  m_stop = button(m_layout.stop, 310, 311, 312, false);
  m_back = button({0, 0}, 288, 287, 288, false);
  m_random = button(m_layout.random, 250, 251, 0, true);
  m_repeat = button(m_layout.repeat, 256, 255, 0, true);
  m_pictureA = button(m_layout.pictureA, 235, 236, 237, false);
  m_pictureB = button({0, 0}, 284, 285, 286, false);
  // Kept apart from m_pictureB because OnPaint draws this picture directly while the panel is up.
  m_images[5] = add(286 + b);
  const bool wide = m_layout.wide;
  // The thumb numbers are written out in full, without an offset, so the variant shares them with
  // the plain wide screen.
  m_seek = std::make_unique<CSkinSlider>(*this, m_strip, m_layout.seek, add(238 + s), add(wide ? 2187 : 2282),
                                         add(wide ? 2188 : 2283), m_folder);
  m_volume = std::make_unique<CSkinSlider>(*this, m_strip, m_layout.volume, add(238 + s), add(318 + s), add(319 + s),
                                           m_folder);
  m_title = std::make_unique<CSkinLabel>(*this, m_layout.title, m_layout.fontHeight, 400, ce::RGB(255, 255, 255),
                                         ce::DT_LEFT | ce::DT_VCENTER, false, true);
  m_time = std::make_unique<CSkinLabel>(*this, m_layout.time, m_layout.fontHeight, 400, ce::RGB(255, 255, 255),
                                        ce::DT_CENTER | ce::DT_VCENTER, false, false);
  // Each control needs the background to be able to redraw itself alone without a repaint of the
  // whole view.
  for (CSkinControl* c : std::initializer_list<CSkinControl*>{
           m_back.get(), m_playPause.get(), m_stop.get(), m_previous.get(), m_next.get(), m_random.get(),
           m_repeat.get(), m_pictureA.get(), m_pictureB.get(), m_seek.get(), m_volume.get(), m_title.get(),
           m_time.get()}) {
    c->SetBackground(&m_strip, m_background);
  }
  // Touches nearly all the controls, so it can only come after they are made.
  ShowPanel(false);
}

ce::BOOL CPlayViewDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetAppIcon();
  SetWindowText(u"Music");
  MoveWindow(0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN));
  LumCurrentDir(m_folder, ce::HMODULE{});
  m_lastLanguage = ShellLanguage();
  BuildControls();
  // The song count is taken once here; a list that changes later is not noticed by this view.
  m_control = std::make_unique<CPlayControl>(m_owner.State(), m_owner.Player(), m_owner.Library(), *this,
                                             m_owner.Library().GetItemCount(kListPlayList));
  ShowShown();
  // Opening waits for the message loop, so CreateView can show the window before the file is
  // opened.
  SetTimer(kTimerOpen, 0);
  return ce::TRUE;
}

void CPlayViewDlg::ShowShown() {
  const ShownControls& s = m_control->Shown();
  m_playPause->Enable(s.playEnabled);
  m_playPause->SetDrawContent(s.playEnabled);  // a disabled play/pause is not drawn
  if (s.toggleChecked)
    m_playPause->SetImages(m_images[3], m_images[4], m_images[2]);
  else
    m_playPause->SetImages(m_images[0], m_images[1], m_images[2]);
  m_stop->Enable(s.stopEnabled);
  m_previous->Enable(s.previousEnabled);
  m_next->Enable(s.nextEnabled);
  // The tap that brings the panel up leaves the slider disabled; it stays so until the second tap
  // clears m_panelJustShown.
  if (!m_panelShown || !m_panelJustShown) m_seek->Enable(s.seekEnabled);
  if (m_title->Text() != s.title) m_title->SetText(s.title);
  m_time->SetText(s.time);
  // While the pen holds the thumb, the player's position must not pull it away.
  if (!m_seekDragging) m_seek->SetPos(s.seekThumb);
  Invalidate(ce::FALSE);
}

// Swaps the two sets of controls. On showing, seek, volume and back start disabled, so that the
// next tap has to confirm the panel before they react.
void CPlayViewDlg::ShowPanel(bool shown) {
  m_panelShown = shown;
  m_title->Show(!shown);
  m_time->Show(!shown);
  m_pictureA->Show(!shown);
  m_pictureB->Show(!shown);
  m_seek->Show(shown);
  m_random->Show(shown);
  m_repeat->Show(shown);
  m_volume->Show(shown);
  m_back->Show(shown);
  if (shown) {
    ApplyModeChecks();
    if (m_layout.wide) {
      m_volume->SetPos(m_keptVolumeThumb);
    } else {
      // The small layout reads the device's volume anew at each opening.
      m_volume->SetPos(ThumbOfVolumeLevel(static_cast<int32_t>(LumGetVolumeRate()), m_volume->Range()));
    }
    m_panelJustShown = true;
    m_seek->Enable(false);
    m_volume->Enable(false);
    m_back->Enable(false);
  }
  Invalidate(ce::FALSE);
}

// The reverse of SetModeToggles: mode 2 checks random alone, mode 3 checks both.
void CPlayViewDlg::ApplyModeChecks() {
  const int32_t mode = m_owner.State().mode;
  m_repeat->SetCheck(mode == kModeRepeat || mode == kModeRandomRepeat);
  m_random->SetCheck(mode == kModeRandomOnce || mode == kModeRandomRepeat);
}

void CPlayViewDlg::OnPaint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  // The background covers the whole view, so it must be drawn before the controls.
  DrawImage(m_strip, m_background, dc, 0, 0, false);
  if (m_playPause->DrawContent()) m_playPause->DrawFace(dc);
  m_stop->DrawFace(dc);
  m_previous->DrawFace(dc);
  m_next->DrawFace(dc);
  if (m_panelShown) {
    DrawImage(m_strip, m_images[5], dc, 0, 0, true);  // picture button B, disabled
    m_back->DrawFace(dc);
    m_seek->DrawFace(dc);
    m_volume->DrawFace(dc);
    m_random->DrawFace(dc);
    m_repeat->DrawFace(dc);
  } else {
    m_pictureA->DrawFace(dc);
    m_title->DrawFace(dc);
    m_time->DrawFace(dc);
  }
  ce::EndPaint(m_hWnd, &ps);
}

void CPlayViewDlg::RedrawControl(CSkinControl* control) {
  // A hidden control drawn now would appear over the set that is showing.
  if (m_hWnd && control->Visible()) control->RedrawOn(m_hWnd);
}

void CPlayViewDlg::StartRepeatTimer() { SetTimer(kTimerRepeat, 500); }
void CPlayViewDlg::StopRepeatTimer() { KillTimer(kTimerRepeat); }
void CPlayViewDlg::SetMp3Status(uint32_t value) { LumRegistrySetFlag(u"MP3Status", value); }

mfc::CString CPlayViewDlg::InvalidText() {
  XmlResource strings;
  // A null text becomes an empty string, for which OpenSong puts in its own English words.
  const char16_t* text = strings.GetString(u"MP3_STR_INVALID", -1);
  return mfc::CString(text != nullptr ? text : u"");
}

void CPlayViewDlg::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTimerRepeat:
      // Without the panel the time label follows the player; with it the seek thumb does, unless
      // it is being dragged.
      if (!m_panelShown) {
        m_control->Tick(m_seek->Range());
        m_time->SetText(m_control->Shown().time);
        m_title->Redraw();
        m_time->Redraw();
      } else if (!m_seekDragging) {
        m_control->Tick(m_seek->Range());
        m_seek->SetPos(m_control->Shown().seekThumb);
        m_seek->Redraw();
      }
      break;
    case kTimerKeyGuard:
      KillTimer(kTimerKeyGuard);
      m_keyGuard = false;
      break;
    case kTimerOpen:
      KillTimer(kTimerOpen);
      m_control->OpenPicked(m_indexToOpen);
      ShowShown();
      // Comes after OpenPicked, which may have changed the current song.
      m_owner.MarkCurrentRow();
      break;
    case kTimerToggle:
      KillTimer(kTimerToggle);
      m_control->ApplyToggle(m_control->Shown().toggleChecked);
      ShowShown();
      break;
    case kTimerPanel:
      KillTimer(kTimerPanel);
      ShowPanel(false);
      break;
    default:
      break;
  }
}

void CPlayViewDlg::AfterTransportClick() {
  // Closed before ShowShown, which would otherwise leave the seek slider disabled while the panel
  // had just been shown.
  if (m_panelShown) ShowPanel(false);
  ShowShown();
  m_owner.MarkCurrentRow();
}

void CPlayViewDlg::PrevNext(bool next, bool byKey) {
  if (next)
    m_control->Next(byKey);
  else
    m_control->Previous(byKey);
  AfterTransportClick();
}

// Clicks act at once and return; the sliders use the pressed, changed and released codes below.
void CPlayViewDlg::OnSkinNotify(media::CSkinControl* control, int32_t code) {
  if (code == kNotifyClicked) {
    if (control == m_playPause.get()) {
      m_control->ClickToggle();
      AfterTransportClick();
    } else if (control == m_stop.get()) {
      m_control->StopButton();
      AfterTransportClick();
    } else if (control == m_previous.get() || control == m_next.get()) {
      // Previous and next, by button or key, share one 500-ms guard; presses within it are
      // dropped.
      if (m_keyGuard) return;
      m_keyGuard = true;
      SetTimer(kTimerKeyGuard, 500);
      PrevNext(control == m_next.get(), false);
    } else if (control == m_random.get() || control == m_repeat.get()) {
      m_control->SetModeToggles(m_random->GetCheck(), m_repeat->GetCheck());
      // Needed because entering a random mode while stopped opens another song.
      ShowShown();
    } else if (control == m_back.get()) {
      if (m_panelShown && m_back->Enabled() && !m_control->Opening()) {
        // Posted, not sent, so this handler has returned before the browser acts on it. The click
        // counts only once the second tap has enabled the button.
        ce::PostMessage(m_owner.GetSafeHwnd(), shell::WM_AP_CLOSE_APP, 102, 1);
      }
    }
    return;
  }
  if (control == m_seek.get()) {
    if (code == kNotifyPressed) {
      m_seekDragging = true;
    } else if (code == kNotifyChanged) {
      const int32_t thumb = m_seek->GetPos();
      // Skips small moves: after 20, thumb 24 changes nothing and 25 updates the text.
      if (std::abs(thumb - m_lastSeekThumb) >= 5) {
        m_lastSeekThumb = thumb;
        if (m_owner.Player().GetState() != kPlaying) {
          m_time->SetText(SeekThumbText(m_owner.Player().GetDuration(), thumb, m_seek->Range()));
          m_time->Redraw();
        }
      }
    } else if (code == kNotifyReleased) {
      // The song jumps only on release; dragging changes at most the time text.
      m_control->SeekTo(m_seek->GetPos(), m_seek->Range());
      m_seekDragging = false;
    }
  } else if (control == m_volume.get() && code == kNotifyChanged) {
    // Unlike seeking, the volume follows the thumb during the drag.
    LumSetVolumeRate(static_cast<ce::BYTE>(VolumeLevelOfThumb(m_volume->GetPos(), m_volume->Range())));
  }
}

void CPlayViewDlg::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  // The transport column overlaps the picture's right edge: a tap on a button is the button's.
  bool onButton = false;
  for (const CSkinButton* b : {m_playPause.get(), m_stop.get(), m_previous.get(), m_next.get()})
    onButton = onButton || b->InHit(point.x, point.y);
  if (!onButton && Inside(m_layout.picture, point)) {
    if (!m_panelShown) {
      ShowPanel(true);
      return;  // this tap only brings the panel up
    }
    // The panel must not vanish under the pen; OnLButtonUp starts the six seconds again.
    KillTimer(kTimerPanel);
    // On the wide screen a tap at (100, 100) closes the panel, while (100, 250) lies below the
    // inner area, enables the sliders and is passed on to the seek bar.
    if (Inside(m_layout.inner, point)) {
      ShowPanel(false);
      return;
    }
    m_panelJustShown = false;
    m_seek->Enable(m_control->Shown().seekEnabled);
    m_volume->Enable(true);
    m_back->Enable(true);
  }
  // y goes in the high word and x in the low one; the mask keeps a negative x from overwriting y.
  DispatchMouse(ce::WM_LBUTTONDOWN, 0, static_cast<ce::LPARAM>((point.y << 16) | (point.x & 0xFFFF)));
}

void CPlayViewDlg::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  DispatchMouse(ce::WM_LBUTTONUP, 0, static_cast<ce::LPARAM>((point.y << 16) | (point.x & 0xFFFF)));
  // Tested after the dispatch, since a click made by this release may have closed the panel.
  if (m_panelShown) SetTimer(kTimerPanel, 6000);
}

void CPlayViewDlg::OnMouseMove(ce::UINT, mfc::CPoint point) {
  DispatchMouse(ce::WM_MOUSEMOVE, 0, static_cast<ce::LPARAM>((point.y << 16) | (point.x & 0xFFFF)));
}

ce::BOOL CPlayViewDlg::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  // A zero lParam means the command does not come from a child control.
  if ((wParam & 0xFFFF) == kActionCommand && lParam == 0) {
    m_control->ClickToggle();
    AfterTransportClick();
    return ce::TRUE;
  }
  return mfc::CDialog::OnCommand(wParam, lParam);
}

// Unlike AfterTransportClick this leaves an open panel up, as the user did nothing.
void CPlayViewDlg::OnCompletion() {
  m_control->Completion();
  ShowShown();
  m_owner.MarkCurrentRow();
}

// Changes only the controls and not m_shown, so the next ShowShown brings back what the control
// state allows.
void CPlayViewDlg::ResetAndDisable() {
  if (m_panelShown) ShowPanel(false);
  for (CSkinButton* b : {m_playPause.get(), m_stop.get(), m_previous.get(), m_next.get()}) b->Enable(false);
  m_playPause->SetDrawContent(false);
  m_seek->Enable(false);
  Invalidate(ce::FALSE);
}

ce::LRESULT CPlayViewDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_KEYDOWN:
      if ((wParam == ce::VK_LEFT || wParam == ce::VK_RIGHT) && m_control->SongCount() >= 1 && !m_keyGuard) {
        m_keyGuard = true;
        SetTimer(kTimerKeyGuard, 500);
        CSkinButton& button = wParam == ce::VK_RIGHT ? *m_next : *m_previous;
        // Shown pressed while the song is changed, so the key looks like a press of the button;
        // byKey leaves the start index alone.
        button.ShowPressed(true);
        PrevNext(wParam == ce::VK_RIGHT, true);
        button.ShowPressed(false);
      }
      // All other keys end here too and do not reach the dialog's own handling.
      return 0;
    case ce::WM_CLOSE:
      // The status is cleared and the player closed before the dialog ends.
      LumRegistrySetFlag(u"MP3Status", 0);
      m_owner.Player().Close();
      EndDialog(2);
      return 0;
    case ce::WM_ACTIVATE: {
      // The base class handles the activation first; its result is returned unchanged.
      const ce::LRESULT r = mfc::CDialog::WindowProc(msg, wParam, lParam);
      const ce::DWORD language = ShellLanguage();
      if (language != m_lastLanguage) {
        m_lastLanguage = language;
        if (m_control->Invalid()) {
          const mfc::CString text = InvalidText();
          // At most 32 characters are shown; min keeps a shorter text from being read past its
          // end.
          m_title->SetText(mfc::CString(text.GetString(), std::min(text.GetLength(), 32)));
          m_title->Redraw();
        }
      }
      return r;
    }
    case WM_GRAPHNOTIFY:
      m_owner.Player().OnGraphEvent();
      return 0;
    default:
      break;
  }
  if (msg == shell::WM_AP_CLOSE_APP) {
    m_owner.CloseProgram();
    return 0;
  }
  if (msg == shell::WM_AP_WAKEUP) {
    // Playback resumes on wake-up only when this was asked for.
    if (m_resumeOnWake) {
      m_control->ApplyToggle(true);
      ShowShown();
    }
    return 0;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

}  // namespace tunedeck
