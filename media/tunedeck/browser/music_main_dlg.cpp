/*
 * Runs the music browser's window: a caption, a close button, four tabs and a scrolling list over
 * one library and one player. Pen messages go to the list's scroll model, and a tap on a row opens
 * a folder, opens the play view or plays at once. Two workers help the window's own thread: one
 * steps the scrolling whenever m_upMouse is set, the other prepares the database and ends. Tab
 * switches and preparations start from timers, and m_busy keeps tab clicks out meanwhile.
 * CloseProgram ends the drag worker before it lets go of the player and the library.
 */
#include "media/tunedeck/browser/music_main_dlg.h"

#include <algorithm>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/songstore/library/music_database.h"
#include "media/tunedeck/player/media_events.h"
#include "media/tunedeck/view/play_view_dlg.h"

namespace tunedeck {
namespace {

enum Timer : ce::UINT_PTR { kTimerFling = 1, kTimerSlow = 2, kTimerPrepare = 3, kTimerTab = 4 };
// The first four values also serve as tab index, caption index and order type, so their order must
// not change. kNone lies outside that range, and SwitchTab turns it away.
enum View : int32_t { kViewSongs = 0, kViewAlbums = 1, kViewAuthors = 2, kViewPlayList = 3, kNone = 4 };
constexpr ce::DWORD kCloseWaitMs = 5000;
constexpr ce::UINT kMsgPenQueueMarker = 0x8000 + 41;  // WM_APP range: the end of the pen messages to drop
constexpr ce::UINT kMsgLeftOut = 0x8000 + 42;         // wParam: songs the full library left out

// Packs a point as mouse messages do, x in the low 16 bits and y above: (10, 20) gives 20 * 65536
// + 10 = 1310730. The mask keeps a negative x from spilling into y.
ce::LPARAM PenParam(mfc::CPoint p) { return static_cast<ce::LPARAM>((p.y << 16) | (p.x & 0xFFFF)); }

}  // namespace

CMusicMainDlg::CMusicMainDlg() : mfc::CDialog(kIddMusicMain), m_player(std::make_unique<CGraphPlayer>()) {
  m_mediaEvents.Start(*m_player);
}

CMusicMainDlg::~CMusicMainDlg() {
  // The play view goes first because it was made with a reference to this dialog. The media events
  // stop while the player they were started with still exists, since members are destroyed after
  // this body.
  m_playView.reset();
  m_mediaEvents.Stop();
  m_list.reset();
  if (m_upMouse) ce::CloseHandle(m_upMouse);
  if (m_prepareDone) ce::CloseHandle(m_prepareDone);
  if (m_prepareIdle) ce::CloseHandle(m_prepareIdle);
}

mfc::CString CMusicMainDlg::Text(const char16_t* name) {
  XmlResource strings;
  const char16_t* text = strings.GetString(name, -1);
  // A missing string becomes an empty one, so callers can test with IsEmpty and supply their own
  // text, as ToldLeftOut does.
  return mfc::CString(text != nullptr ? text : u"");
}

void CMusicMainDlg::ToldLeftOut(int32_t leftOut) {
  mfc::CString format = Text(u"MUSIC_STR_LEFT_OUT");
  if (format.IsEmpty()) format = u"The music library holds %d songs: %d more songs on the card were left out.";
  mfc::CString text;
  // The text must hold two %d, first the library's limit and then the number left out; a
  // translated string has to keep that order.
  text.Format(format.GetString(), static_cast<int>(songstore::kMaxItems), static_cast<int>(leftOut));
  LumUiShowConfirmDlg(text.GetString(), 1, 0);
}

void CMusicMainDlg::SetCaption(const char16_t* name) {
  m_caption->SetText(Text(name));
  m_caption->Redraw();
}

ce::BOOL CMusicMainDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  SetWindowText(u"Music");
  const int32_t width = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  MoveWindow(0, 0, width, ce::GetSystemMetrics(ce::SM_CYSCREEN));
  LumCurrentDir(m_folder, ce::HMODULE{});
  m_uiThread = ce::GetCurrentThreadId();
  m_wide = width == 480;
  const bool variant = LumRegistryGetFlag(u"HW_Sku") == 1 && LumRegistryGetFlag(u"Project_Define") == 5;
  // Picture identifiers are offsets from this base, which is the list background: the close button
  // at v + 71 is 225, 2225 or 3225. A width other than 480 takes the small set.
  const uint32_t v = m_wide ? (variant ? 3154 : 2154) : 154;
  m_library.Load();
  m_library.SetOrderType(kViewSongs);
  m_player->SetNotifyWindow(m_hWnd);
  m_player->SetCompletion(this);
  // Resets itself, so one SetEvent wakes the drag worker for one step. The worker started next
  // touches m_list only after such a signal, which is why it may start before the list exists.
  m_upMouse = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  m_dragThread = ce::CreateThread(nullptr, 0, &CMusicMainDlg::DragWorker, this, 0, nullptr);
  m_prepareDone = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  // Starts signalled, meaning that no preparation runs. It resets itself, so a successful wait
  // also takes it, like a lock, until PrepareDatabase sets it again.
  m_prepareIdle = ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, nullptr);
  // The background stays 2154 in the device variant too, as the artwork table has no 3154.
  m_background = m_strip.AddBitmap(m_wide ? 2154 : 154);
  auto add = [&](uint32_t id) { return m_strip.AddBitmap(id); };
  // The third picture repeats the normal one, because the table has no disabled picture for the
  // close button or the tabs.
  m_close = std::make_unique<CSkinButton>(*this, m_strip, 0, 0, add(v + 71), add(v + 72), add(v + 71), false, m_folder);
  const int32_t x = m_wide ? 403 : 255;
  // The tabs fill the right edge exactly: 403 + 77 = 480 and 4 * 68 = 272 on the wide screen, 255
  // + 65 = 320 and 4 * 60 = 240 on the small one.
  const int32_t ys[4] = {0, m_wide ? 68 : 60, m_wide ? 136 : 120, m_wide ? 204 : 180};
  const uint32_t images[4] = {v + 75, v + 77, v + 79, v + 73};  // songs, albums, authors, play list
  for (int i = 0; i < 4; ++i) {
    m_tabs[i] = std::make_unique<CSkinButton>(*this, m_strip, x, ys[i], add(images[i]), add(images[i] + 1),
                                              add(images[i]), true, m_folder);
  }
  m_caption = std::make_unique<CSkinLabel>(
      *this, m_wide ? ce::RECT{47, 0, 47 + 356, 30} : ce::RECT{48, 0, 48 + 206, 30}, m_wide ? 20 : 18, 700,
      ce::RGB(255, 255, 255), ce::DT_CENTER | ce::DT_VCENTER, true, false);
  m_caption->SetBackground(&m_strip, m_background);
  m_close->SetBackground(&m_strip, m_background);
  for (auto& t : m_tabs) t->SetBackground(&m_strip, m_background);
  ListImages rows;
  rows.background = m_background;
  rows.evenRow = add(v + 159);
  rows.oddRow = add(v + 160);
  rows.plainIcon = add(v + 161);
  rows.playingIcon = add(v + 162);
  rows.pausedIcon = add(v + 163);
  const ce::HDC screen = ce::GetDC(m_hWnd);
  m_list = std::make_unique<CMusicListCtrl>(*this, m_strip, rows, m_wide, screen);
  ce::ReleaseDC(m_hWnd, screen);
  m_list->Rebuild();
  CheckTab(kViewSongs);
  m_caption->SetText(Text(u"MUSIC_CAPTION_SONGS"));
  // The buttons stay disabled until the preparation started after the first paint has finished and
  // enables them.
  EnableButtons(false);
  return ce::TRUE;
}

void CMusicMainDlg::EnableButtons(bool enabled) {
  m_close->Enable(enabled);
  for (auto& t : m_tabs) t->Enable(enabled);
  Invalidate(ce::FALSE);
}

// view must be 0 to 3, as it indexes the array; kNone would read past its end.
void CMusicMainDlg::CheckTab(int32_t view) {
  const int32_t tabOfView[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) m_tabs[i]->SetCheck(tabOfView[view] == i);
}

void CMusicMainDlg::Compose(ce::HDC dc) {
  DrawImage(m_strip, m_background, dc, 0, 0, false);
  m_caption->DrawFace(dc);
  m_close->DrawFace(dc);
  for (auto& t : m_tabs) t->DrawFace(dc);
  CScrollModel& model = m_list->Model();
  // The drag offset counts only while the pen drags; in the other states the list is drawn with
  // offset 0.
  m_list->Draw(dc, model.State() == kDragging ? model.DragOffset() : 0);
}

// Draws the whole window once into a memory bitmap and then copies a growing left part of it to
// the right of the screen, so the window seems to slide in without being composed anew for each
// step.
void CMusicMainDlg::SlideIn(ce::HDC dc) {
  const int32_t w = ce::GetSystemMetrics(ce::SM_CXSCREEN), h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  const ce::HDC mem = ce::CreateCompatibleDC(dc);
  const ce::HBITMAP screen = ce::CreateCompatibleBitmap(dc, w, h);
  const ce::HGDIOBJ old = ce::SelectObject(mem, screen);
  Compose(mem);
  int32_t left = w;
  for (const int32_t step : kSlideInSteps) {
    left = std::max(left - step, 0);
    ce::BitBlt(dc, left, 0, w - left, h, mem, 0, 0, ce::SRCCOPY);
    if (left > 0) ce::Sleep(kSlideInStepMs);
  }
  // If the steps add up to less than the screen width, this last copy puts the window in its final
  // place.
  if (left > 0) ce::BitBlt(dc, 0, 0, w, h, mem, 0, 0, ce::SRCCOPY);
  // The old bitmap must be selected back first, since GDI does not delete a bitmap that is still
  // selected into a device context.
  ce::SelectObject(mem, old);
  ce::DeleteObject(screen);
  ce::DeleteDC(mem);
}

void CMusicMainDlg::OnPaint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  if (m_firstPaint && !m_wide)
    SlideIn(dc);
  else
    Compose(dc);
  ce::EndPaint(m_hWnd, &ps);
  if (m_firstPaint) {
    m_firstPaint = false;
    // The preparation starts 300 ms after the first paint, so the window is already on the screen
    // when the long work begins.
    SetTimer(kTimerPrepare, 300);
  }
}

void CMusicMainDlg::RedrawControl(CSkinControl* control) {
  // The database worker checks the songs tab too: only the window's own thread draws at once.
  if (m_hWnd && control->Visible() && !m_firstPaint && ce::GetCurrentThreadId() == m_uiThread) {
    control->RedrawOn(m_hWnd);
    return;
  }
  // Other threads, hidden controls and calls before the first paint only mark the area; the
  // window's own thread paints it later in OnPaint.
  const ce::RECT r = control->Rect();
  InvalidateRect(&r, ce::FALSE);
}

ce::DWORD CMusicMainDlg::DatabaseWorker(ce::LPVOID self) {
  static_cast<CMusicMainDlg*>(self)->PrepareDatabase();
  return 0;
}

void CMusicMainDlg::PrepareDatabase() {
  ce::WaitForSingleObject(m_prepareIdle, ce::INFINITE);  // one preparation at a time
  m_busy = true;
  EnableButtons(false);
  // A tab timer that is already set then passes kNone to SwitchTab, which returns at its range
  // check.
  m_pendingTab = kNone;
  m_viewType = kViewSongs;
  m_playListType = kNone;
  m_rebuildKey = kNone;  // the play list goes with the old database: the next song tap builds it anew
  LumStartCursor();
  m_library.PrepareDatabase();
  LumStopCursor();
  m_library.SetOrderType(kViewSongs);
  m_list->Rebuild();
  m_library.DeletePlayIndex();
  // The box is the window's own thread's: the worker only asks for it.
  if (const int32_t leftOut = m_library.GetLeftOutCount(); leftOut > 0) {
    PostMessage(kMsgLeftOut, static_cast<ce::WPARAM>(leftOut));
  }
  EnableButtons(true);
  CheckTab(kViewSongs);
  m_busy = false;
  // Two signals with different readers: m_prepareDone is what the removal of a card waits for,
  // m_prepareIdle lets the next preparation or CloseProgram go on.
  ce::SetEvent(m_prepareDone);
  ce::SetEvent(m_prepareIdle);
  Invalidate(ce::FALSE);
}

ce::DWORD CMusicMainDlg::DragWorker(ce::LPVOID param) {
  auto* self = static_cast<CMusicMainDlg*>(param);
  for (;;) {
    ce::WaitForSingleObject(self->m_upMouse, ce::INFINITE);
    // m_quit is looked at only after a wake-up, so whoever sets it must also set m_upMouse, as
    // CloseProgram does.
    if (self->m_quit) return 0;
    CScrollModel& model = self->m_list->Model();
    if (model.Busy()) continue;
    // A true result ends the movement: both scroll timers stop. Either way the list area is only
    // invalidated here, and the window's thread does the painting.
    if (model.WorkerStep()) {
      self->KillTimer(kTimerFling);
      self->KillTimer(kTimerSlow);
    }
    const ce::RECT r = self->m_list->Rect();
    self->InvalidateRect(&r, ce::FALSE);
  }
}

void CMusicMainDlg::OnTimer(ce::UINT_PTR id) {
  CScrollModel& model = m_list->Model();
  switch (id) {
    case kTimerFling:
      if (model.Timer1()) ce::SetEvent(m_upMouse);
      break;
    case kTimerSlow:
      model.Timer2();
      break;
    case kTimerPrepare: {
      // Window timers repeat, so the ones meant to fire once kill themselves before they act.
      KillTimer(kTimerPrepare);
      // A new preparation waits in its worker for one still running.
      const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &CMusicMainDlg::DatabaseWorker, this, 0, nullptr);
      // Closing the handle does not end the thread; it only gives up the reference, as nobody
      // waits on the thread itself.
      if (thread) ce::CloseHandle(thread);
      break;
    }
    case kTimerTab:
      KillTimer(kTimerTab);
      SwitchTab(m_pendingTab);
      m_pendingTab = kNone;
      m_busy = false;
      break;
    default:
      break;
  }
}

void CMusicMainDlg::SwitchTab(int32_t tab) {
  m_list->Model().SetVelocity(0);
  static constexpr const char16_t* kCaptions[4] = {u"MUSIC_CAPTION_SONGS", u"MUSIC_CAPTION_ALBUMS",
                                                   u"MUSIC_CAPTION_AUTHORS", u"MUSIC_CAPTION_PLAYLIST"};
  if (tab < 0 || tab > 3) return;
  if (tab == kViewSongs && m_viewType == kViewSongs) {
    CheckTab(tab);  // nothing changes
  } else {
    const bool changed = tab != m_viewType;
    m_viewType = tab;
    if (changed || tab == kViewPlayList) CheckTab(tab);
    SetCaption(kCaptions[tab]);
    EnableButtons(false);
    // The order must be set before Rebuild, which fills the rows from it. The shown folder is
    // cleared as well, so a folder view does not count as matching the play list until a folder is
    // opened.
    m_library.SetOrderType(tab);  // albums and authors: back to level 0
    m_shownFolder = -1;
    m_list->Rebuild();
    if (tab == kViewSongs || tab == kViewPlayList) MarkCurrentRow();
  }
  EnableButtons(true);
  // Pen messages still queued are dropped: until the marker posted now comes back.
  m_dropPen = true;
  PostMessage(kMsgPenQueueMarker);
  Invalidate(ce::FALSE);
}

int32_t CMusicMainDlg::ListCount() {
  return m_library.GetItemCount(m_viewType == kViewPlayList ? kListPlayList : kListView);
}

// At level 0 the albums and authors tabs list folders, so the row shows the album or author name;
// elsewhere it shows the title. A position past the end or a failed lookup gives an empty text.
mfc::CString CMusicMainDlg::RowText(int32_t position) {
  CFileInfo record;
  if (position >= ListCount() ||
      !m_library.GetMusicItem(position, &record, m_viewType == kViewPlayList ? kListPlayList : kListView)) {
    return {};
  }
  if (m_library.GetLevelType() == 0 && m_viewType == kViewAlbums) return record.m_strAlbum;
  if (m_library.GetLevelType() == 0 && m_viewType == kViewAuthors) return record.m_strAuthor;
  return record.m_strTitle;
}

// Tells whether a play list position is also a row number in the shown list. The play list tab
// matches once a list was built from some tab. In albums and authors the same folder must be open
// too: a list built from folder 2 does not match while folder 3 is shown.
bool CMusicMainDlg::PlayListMatchesView() const {
  if (m_playListType != m_viewType && !(m_viewType == kViewPlayList && m_playListType != kNone)) return false;
  if (m_viewType == kViewAlbums || m_viewType == kViewAuthors)
    return m_playListFolder == m_shownFolder && m_shownFolder >= 0;
  return true;
}

void CMusicMainDlg::MarkCurrentRow() {
  // m_state.current is a position in the play list, so it may be used as a row only when that list
  // matches the view; below 0 there is no current song.
  if (!m_list || m_state.current < 0 || !PlayListMatchesView()) return;
  const int32_t s = m_player->GetState();
  m_list->Mark(m_state.current, s == kPlaying ? kRowPlaying : (s == kPaused ? kRowPaused : kRowPlain));
  const ce::RECT r = m_list->Rect();
  InvalidateRect(&r, ce::FALSE);
}

void CMusicMainDlg::RebuildPlayListFor(int32_t) {
  const bool folderView = m_viewType == kViewAlbums || m_viewType == kViewAuthors;
  if (m_rebuildKey != m_viewType || (folderView && m_playListFolder != m_shownFolder)) {
    const int32_t s = m_player->GetState();
    // A playing or stopped song is closed because its position belongs to the list about to be
    // replaced. A paused one stays open and keeps its position.
    if (s == kPlaying || s == kStopped) {
      m_player->Close();
      m_state.current = -1;
    }
    m_rebuildKey = m_viewType;
    m_library.SortPlayList(m_library.GetOrderType(), m_library.GetLevelType());
    m_playListType = m_viewType;
    if (folderView) m_playListFolder = m_shownFolder;
  }
}

void CMusicMainDlg::OnTextTap(int32_t o) {
  m_list->SetPlainRows(false);
  if (o >= ListCount()) return;
  // In a folder list the tap opens the folder: the library narrows its list to it, the caption
  // takes the name from the folder's first song, and nothing starts to play.
  if ((m_viewType == kViewAlbums || m_viewType == kViewAuthors) && m_library.GetLevelType() == 0) {
    m_library.SortMusicSubFolder(o);
    CFileInfo first;
    m_library.GetMusicItem(0, &first, kListView);
    m_caption->SetText(m_viewType == kViewAlbums ? first.m_strAlbum : first.m_strAuthor);
    m_shownFolder = o;
    m_list->Rebuild();
    MarkCurrentRow();
    Invalidate(ce::FALSE);
    return;
  }
  if (m_viewType == kViewPlayList) {
    // Forgets the key, so the next tap on a song in another tab builds the play list anew.
    m_rebuildKey = kNone;
  } else {
    RebuildPlayListFor(o);
  }
  // Remembers where listening began; without repeat or random, OnPlayComplete stops when it comes
  // round to this position.
  m_state.start = o;
  CFileInfo record;
  if (m_library.GetMusicItem(o, &record, m_viewType == kViewPlayList ? kListPlayList : kListView) &&
      !record.m_strFileName.IsEmpty()) {
    OpenPlayView(o);
  }
  m_list->Mark(o, kRowPlain);
}

void CMusicMainDlg::OnIconTap(int32_t o) {
  if (o >= ListCount()) return;
  if ((m_viewType == kViewAlbums || m_viewType == kViewAuthors) && m_library.GetLevelType() == 0) return;
  m_list->SetPlainRows(true);
  const int32_t list = m_viewType == kViewPlayList ? kListPlayList : kListView;
  auto openAndPlay = [&] {
    CFileInfo record;
    // Stops at the first step that fails, so Play is not called for a record that is missing or a
    // file that did not open.
    return m_library.GetMusicItem(o, &record, list) && m_player->Open(record.m_strFilePath) && m_player->Play();
  };
  int32_t icon = kRowPlaying;
  // A tap on the marked row switches between playing and pause, or opens the song again in other
  // states. Any other row becomes the current song.
  if (o == m_list->Marked()) {
    const int32_t s = m_player->GetState();
    if (s == kPlaying) {
      m_player->Pause();
      icon = kRowPaused;
    } else if (s == kPaused) {
      m_player->Play();
    } else {
      openAndPlay();
    }
  } else {
    m_state.current = o;
    openAndPlay();
    if (m_state.mode == kModeRandomOnce || m_state.mode == kModeRandomRepeat) {
      m_state.randomPos = 0;
      m_library.SortRandomList(m_state.current, true);
    } else {
      m_state.start = m_state.current;
    }
  }
  if (m_viewType != kViewPlayList) {
    const bool folderView = m_viewType == kViewAlbums || m_viewType == kViewAuthors;
    if (m_rebuildKey != m_viewType || (folderView && m_playListFolder != m_shownFolder)) {
      m_rebuildKey = m_viewType;
      m_library.SortPlayList(m_library.GetOrderType(), m_library.GetLevelType());
      m_playListType = m_viewType;
      if (folderView) m_playListFolder = m_shownFolder;
      m_state.start = o;
    } else {
      m_rebuildKey = kNone;
    }
  }
  m_list->Mark(o, icon);
  const ce::RECT r = m_list->Rect();
  InvalidateRect(&r, ce::FALSE);
}

void CMusicMainDlg::OpenPlayView(int32_t position) {
  m_playView.reset();
  m_playView = std::make_unique<CPlayViewDlg>(*this, position);
  // A view that could not be created is dropped at once, so a non-null m_playView means that a
  // view exists. OnPlayComplete relies on that.
  if (!m_playView->CreateView()) m_playView.reset();
}

void CMusicMainDlg::DestroyPlayView() { m_playView.reset(); }

void CMusicMainDlg::OnPlayComplete() {
  if (m_playView) {
    m_playView->OnCompletion();
    return;
  }
  const int32_t count = m_library.GetItemCount(kListPlayList);
  // An empty play list ends here, which also keeps the remainder operations below from dividing by
  // zero.
  if (count <= 0) return;
  switch (m_state.mode) {
    case kModeRepeat:
      m_state.current = (m_state.current + 1) % count;
      break;
    case kModeRandomRepeat:
      m_state.randomPos = m_state.randomPos < 0 ? 0 : m_state.randomPos + 1;
      // At the end of the random list a new one is made and playing goes on from its start; the
      // random-once mode below makes a new list too but returns without playing.
      if (m_state.randomPos >= count) {
        m_library.SortRandomList(m_state.current, false);
        m_state.randomPos = 0;
      }
      m_state.current = m_library.GetItemFromRandomList(m_state.randomPos);
      break;
    case kModeRandomOnce:
      m_state.randomPos = m_state.randomPos < 0 ? 0 : m_state.randomPos + 1;
      if (m_state.randomPos >= count) {
        m_state.randomPos = 0;
        m_library.SortRandomList(m_state.current, false);
        m_state.current = m_library.GetItemFromRandomList(0);
        MarkCurrentRow();
        return;
      }
      m_state.current = m_library.GetItemFromRandomList(m_state.randomPos);
      break;
    default:
      m_state.current = (m_state.current + 1) % count;
      // Plays each song once, going round the end of the list: with 5 songs and start 3 the order
      // is 3, 4, 0, 1, 2, and reaching 3 again stops.
      if (m_state.current == m_state.start) {
        MarkCurrentRow();
        return;
      }
      break;
  }
  CFileInfo record;
  // If the song cannot be looked up or opened, nothing plays and no further song is tried; the row
  // is marked with the player's state all the same.
  if (m_library.GetMusicItem(m_state.current, &record, kListPlayList) && m_player->Open(record.m_strFilePath)) {
    m_player->Play();
  }
  MarkCurrentRow();
}

void CMusicMainDlg::OnSkinNotify(media::CSkinControl* control, int32_t code) {
  if (code != kNotifyClicked) return;
  if (control == m_close.get()) {
    CloseProgram();
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (control != m_tabs[i].get()) continue;
    if (m_busy) {
      CheckTab(m_viewType);  // the click is ignored
      return;
    }
    m_busy = true;
    m_pendingTab = i;
    // The switch runs from a timer message, after this click has been handled. m_busy stays set
    // until then, so a second click only puts the tab check back.
    SetTimer(kTimerTab, 0);
  }
}

void CMusicMainDlg::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  const ce::RECT r = m_list->Rect();
  const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  CScrollModel& model = m_list->Model();
  // A pen put down on a moving list catches it: both timers stop, and the drag worker is woken for
  // one more step unless the model is busy.
  if (inside && model.State() == kFlinging) {
    KillTimer(kTimerFling);
    KillTimer(kTimerSlow);
    model.PenDown(point.y - r.top, true);
    if (!model.Busy()) ce::SetEvent(m_upMouse);
  } else {
    model.PenDown(point.y - r.top, inside);
  }
  DispatchMouse(ce::WM_LBUTTONDOWN, 0, PenParam(point));
}

void CMusicMainDlg::OnMouseMove(ce::UINT, mfc::CPoint point) {
  const ce::RECT r = m_list->Rect();
  CScrollModel& model = m_list->Model();
  if (model.State() != kDragIdle) {
    model.PenMove(point.y - r.top);
    if (model.State() == kDragging) InvalidateRect(&r, ce::FALSE);
  }
  DispatchMouse(ce::WM_MOUSEMOVE, 0, PenParam(point));
}

void CMusicMainDlg::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  const ce::RECT r = m_list->Rect();
  CScrollModel& model = m_list->Model();
  // Read before PenUp, which may change the state; the value tells a finished drag from a pen that
  // went down outside the list.
  const int32_t before = model.State();
  // A true result means a tap. The hit test works in list coordinates, and a negative position
  // means that no row was met.
  if (model.PenUp()) {
    const ListHit hit = model.HitTest(point.x - r.left, point.y - r.top);
    if (hit.position >= 0) {
      if (hit.icon)
        OnIconTap(hit.position);
      else
        OnTextTap(hit.position);
    }
  } else if (before == kDragging) {
    if (!model.Busy()) ce::SetEvent(m_upMouse);
    SetTimer(kTimerFling, 80);
    SetTimer(kTimerSlow, 80);
    InvalidateRect(&r, ce::FALSE);
  }
  DispatchMouse(ce::WM_LBUTTONUP, 0, PenParam(point));
}

void CMusicMainDlg::StorageCard(ce::WPARAM removed) {
  // Zero starts afresh: playback stops, the play view goes, and the database is prepared again.
  // Any other value waits up to 5 s for a preparation to finish and then closes the program.
  if (removed == 0) {
    m_caption->SetText(Text(u"MUSIC_CAPTION_SONGS"));
    EnableButtons(false);
    if (m_playView) m_playView->ResetAndDisable();
    if (m_player->GetState() != kClosed) {
      m_player->Stop();
      m_state.current = -1;
      LumRegistrySetFlag(u"MP3Status", 0);  // nothing plays any more
    }
    DestroyPlayView();
    // Clears a signal left by an earlier preparation, so a later removal waits for the one started
    // here.
    ce::ResetEvent(m_prepareDone);
    SetTimer(kTimerPrepare, 0);
    return;
  }
  ce::WaitForSingleObject(m_prepareDone, kCloseWaitMs);
  EnableButtons(false);
  if (m_playView) m_playView->ResetAndDisable();
  if (m_player->GetState() != kClosed) {
    m_player->Stop();
    m_state.current = -1;
  }
  CloseProgram();
}

void CMusicMainDlg::CloseProgram() {
  // Set before the event, so that the drag worker finds it when it wakes and returns.
  m_quit = true;
  if (m_upMouse) ce::SetEvent(m_upMouse);
  if (m_dragThread) {
    ce::WaitForSingleObject(m_dragThread, kCloseWaitMs);
    ce::CloseHandle(m_dragThread);
    m_dragThread = ce::HANDLE{};
  }
  m_player->Close();
  // A preparation still running is waited for at most 5 s; after that the library stays
  // loaded for it until the process ends.
  const bool idle = ce::WaitForSingleObject(m_prepareIdle, kCloseWaitMs) == ce::WAIT_OBJECT_0;
  DestroyPlayView();
  if (idle) m_library.Free();
  LumRegistrySetFlag(u"MP3Status", 0);
  EndDialog(2);
}

ce::LRESULT CMusicMainDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Tested before the drop rule: SwitchTab posted this marker, and its arrival lets pen messages
  // through again.
  if (msg == kMsgPenQueueMarker) {
    m_dropPen = false;
    return 0;
  }
  // The range 0x200 to 0x209 holds the moves, presses, releases and double clicks of the mouse
  // buttons; they are swallowed before the handlers see them.
  if (m_dropPen && msg >= ce::WM_MOUSEMOVE && msg <= ce::WM_MOUSEMOVE + 9) return 0;
  if (msg == WM_GRAPHNOTIFY) {
    m_player->OnGraphEvent();
    return 0;
  }
  if (msg == kMsgLeftOut) {
    ToldLeftOut(static_cast<int32_t>(wParam));
    return 0;
  }
  if (msg == shell::WM_AP_STORAGE_CARD) {
    StorageCard(wParam);
    return 0;
  }
  if (msg == shell::WM_AP_CLOSE_APP) {
    // 102 closes just the play view and leaves the browser open; any other value ends the program.
    if (wParam == 102)
      DestroyPlayView();
    else
      CloseProgram();
    return 0;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

}  // namespace tunedeck
