/*
 * Runs a modal number pad whose picture is composed in a 480x272 memory bitmap, then copied or
 * stretched to the window. Button-down draws the key pressed, and button-up on the same key passes
 * it to Act, which edits entry_ or calls Confirm. The drawing methods change the memory bitmap, so
 * Present must follow before a change is seen. Confirm can free the bitmaps and the DC, so code
 * that runs after Act has to test padDC_ first.
 */
#include "app_shell/systemsetting/fm_key_pad.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/pngkit/png_bitmap.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/systemsetting/applet_page.h"
#include "app_shell/systemsetting/page_drawing.h"
#include "app_shell/systemsetting/page_geometry.h"
#include "app_shell/systemsetting/volume_page.h"
#include "app_shell/systemsetting/volume_settings.h"
#include "ce/audio.h"
#include "ce/dibfile.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "mfc/module_state.h"

namespace applets {
namespace {

constexpr int kPadW = 480, kPadH = 272;
constexpr ce::COLORREF kKeyColour = 0xFE00FE;
constexpr ce::DWORD kKeyClickFlags = 0x22001;  // file name, asynchronous, no wait

}  // namespace

// A key's place in this table also fixes its pictures: key i owns slots 2 * i and 2 * i + 1 of
// keyImages_, so 13 keys fill the 26 slots and a new key needs a larger array.
const std::array<PadKey, 13>& PadKeys() {
  static const std::array<PadKey, 13> keys = {{
      {u'1', {104, 90}, 181, 182},
      {u'2', {173, 90}, 183, 184},
      {u'3', {242, 90}, 185, 186},
      {u'4', {104, 133}, 187, 188},
      {u'5', {173, 133}, 189, 190},
      {u'6', {242, 133}, 191, 192},
      {u'7', {104, 176}, 193, 194},
      {u'8', {173, 176}, 195, 196},
      {u'9', {242, 176}, 197, 198},
      {u'0', {173, 219}, 179, 180},
      {u'.', {242, 219}, 203, 204},
      {u'D', {312, 90}, 199, 200},
      {u'K', {312, 219}, 201, 202},
  }};
  return keys;
}

CFmKeyPad::CFmKeyPad(bool fmOn) : CDialog(kIddKeyPad), fmOn_(fmOn) {}

CFmKeyPad::~CFmKeyPad() { Release(); }

// Handles are cleared as they are freed, so the destructor can call this again after Confirm
// already has.
void CFmKeyPad::Release() {
  if (padDC_) {
    // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
    // before padBitmap_ is deleted.
    ce::SelectObject(padDC_, padPrevious_);
    ce::DeleteDC(padDC_);
    padDC_ = {};
  }
  for (ce::HBITMAP* b : {&padBitmap_, &backdrop_, &panel_}) {
    if (*b) ce::DeleteObject(*b);
    *b = {};
  }
  for (auto& b : keyImages_) {
    if (b) ce::DeleteObject(b);
    b = {};
  }
  for (auto& b : fmImages_) {
    if (b) ce::DeleteObject(b);
    b = {};
  }
}

ce::BOOL CFmKeyPad::OnInitDialog() {
  screenW_ = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  screenH_ = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowText(shell::kTitleSettings);
  onMessage(shell::WM_AP_CLOSE_APP, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    OnCancel();
    return 0;
  });
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  folder_ = folder.str();
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  padDC_ = ce::CreateCompatibleDC(screen);
  padBitmap_ = ce::CreateCompatibleBitmap(screen, kPadW, kPadH);
  padPrevious_ = ce::SelectObject(padDC_, padBitmap_);
  // The page behind, dimmed: the screen blended at alpha 90 over black.
  backdrop_ = ce::CreateCompatibleBitmap(screen, kPadW, kPadH);
  {
    const ce::HDC b = ce::CreateCompatibleDC(screen);
    const ce::HGDIOBJ old = ce::SelectObject(b, backdrop_);
    const ce::RECT all{0, 0, kPadW, kPadH};
    const ce::HBRUSH black = ce::CreateSolidBrush(0);
    ce::FillRect(b, &all, black);
    ce::DeleteObject(black);
    const ce::BLENDFUNCTION dim{ce::AC_SRC_OVER, 0, 90, 0};
    // Must run before SetWindowPos shows this dialog, or the pad could capture itself instead of
    // the page behind. Alpha 90 of 255 leaves about 35% of the brightness: a white 255 becomes 90.
    ce::AlphaBlend(b, 0, 0, kPadW, kPadH, screen, 0, 0, screenW_, screenH_, dim);
    ce::SelectObject(b, old);
    ce::DeleteDC(b);
  }
  ce::ReleaseDC(ce::HWND{}, screen);
  panel_ = LoadPngBitmap((folder_ + u"ZOVORad\\480X272\\480X272Volume_FMPanel.png").c_str());
  const ce::HINSTANCE module = mfc::AfxGetInstanceHandle();
  for (size_t i = 0; i < PadKeys().size(); ++i) {
    keyImages_[2 * i] = ce::LoadBitmap(module, PadKeys()[i].normal);
    keyImages_[2 * i + 1] = ce::LoadBitmap(module, PadKeys()[i].pressed);
  }
  // The page's FM images of the 480x272 layout: on lit and off unlit, or on unlit and off lit.
  fmImages_[0] = ce::LoadBitmap(module, fmOn_ ? kIdbFmOnUnlitLarge + 1 : kIdbFmOnUnlitLarge);
  // The four resources follow each other, so fmOn_ picks offsets 1 and 2, and otherwise 0 and 3.
  fmImages_[1] = ce::LoadBitmap(module, fmOn_ ? kIdbFmOnUnlitLarge + 2 : kIdbFmOnUnlitLarge + 3);
  const FmSetting fm = ReadFmSetting();
  FmEntryLoad(entry_, fm.frequency);
  SetWindowPos(ce::HWND_TOP, 0, 0, screenW_, screenH_, ce::SWP_SHOWWINDOW);
  Compose();
  return ce::TRUE;
}

ce::RECT CFmKeyPad::KeyRect(size_t i) const {
  const PadKey& k = PadKeys()[i];
  const ce::SIZE size = BitmapSize(keyImages_[2 * i]);
  return {k.at.x, k.at.y, k.at.x + size.cx, k.at.y + size.cy};
}

int CFmKeyPad::KeyAt(ce::POINT p) const {
  for (size_t i = 0; i < PadKeys().size(); ++i) {
    if (Contains(KeyRect(i), p)) return static_cast<int>(i);
  }
  return -1;
}

// Undoes the stretch done in Present. On an 800x480 screen a touch at (400, 240) gives 400 * 480 /
// 800 = 240 and 240 * 272 / 480 = 136.
ce::POINT CFmKeyPad::ToPad(mfc::CPoint point) const {
  if (screenW_ == kPadW && screenH_ == kPadH) return {point.x, point.y};
  return {point.x * kPadW / screenW_, point.y * kPadH / screenH_};
}

void CFmKeyPad::DrawKey(size_t i, bool pressed) {
  const PadKey& k = PadKeys()[i];
  DrawKeyedBitmap(padDC_, keyImages_[2 * i + (pressed ? 1 : 0)], k.at.x, k.at.y, kKeyColour);
}

void CFmKeyPad::DrawEntry() {
  // The entry row is redrawn from the backdrop and the panel, with the FM pictures.
  const ce::RECT row{0, 45, kPadW, 75};
  // Starting from the backdrop clears the old digits; the panel at 250 of 255 is not quite opaque
  // and would let them show through.
  CopyBitmap(padDC_, backdrop_, row.left, row.top, row.right - row.left, row.bottom - row.top, row.left, row.top);
  BlendBitmap(padDC_, panel_, row.left, row.top, row.right - row.left, row.bottom - row.top, row.left, row.top, 250);
  // The FM pictures reach into the row: drawn again over it.
  DrawKeyedBitmap(padDC_, fmImages_[0], 85, 42, 0xFF00FF);
  DrawKeyedBitmap(padDC_, fmImages_[1], 134, 42, 0xFF00FF);
  TextStyle style;
  style.height = 20;
  style.width = 10;
  style.weight = 700;
  style.flags = ce::DT_RIGHT | ce::DT_TOP | ce::DT_SINGLELINE | ce::DT_NOCLIP;
  DrawPageText(padDC_, entry_.Text(), {0, 49, 315, 75}, style);
  DrawPageText(padDC_, u"MHz", {0, 49, 375, 75}, style);
}

void CFmKeyPad::Compose() {
  CopyBitmap(padDC_, backdrop_, 0, 0, kPadW, kPadH);
  BlendBitmap(padDC_, panel_, 0, 0, kPadW, kPadH, 0, 0, 250);
  // The keys start at y 90 and the entry row ends at 75, so repainting the row after each key
  // leaves them intact.
  for (size_t i = 0; i < PadKeys().size(); ++i) DrawKey(i, false);
  DrawEntry();
}

void CFmKeyPad::Present() {
  const ce::HDC screen = ce::GetDC(m_hWnd);
  if (screenW_ == kPadW && screenH_ == kPadH) {
    ce::BitBlt(screen, 0, 0, kPadW, kPadH, padDC_, 0, 0, ce::SRCCOPY);
  } else {
    ce::StretchBlt(screen, 0, 0, screenW_, screenH_, padDC_, 0, 0, kPadW, kPadH, ce::SRCCOPY);
  }
  ce::ReleaseDC(m_hWnd, screen);
}

void CFmKeyPad::OnPaint() {
  { mfc::CPaintDC paint(this); }
  // The CPaintDC above just validates the window, which stops WM_PAINT from repeating; the picture
  // goes out through Present, unless Release has run.
  if (padDC_) Present();
}

void CFmKeyPad::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  pressedKey_ = KeyAt(ToPad(point));
  pressed_ = true;
  if (pressedKey_ >= 0) {
    ce::PlaySound((folder_ + u"click_08.wav").c_str(), ce::HMODULE{}, kKeyClickFlags);
    DrawKey(static_cast<size_t>(pressedKey_), true);
    Present();
  }
  CDialog::OnLButtonDown(flags, point);
}

void CFmKeyPad::OnMouseMove(ce::UINT flags, mfc::CPoint point) {
  // Sliding off lifts the key once, as pressed_ is then false. pressedKey_ stays, so a release
  // back on that key still acts.
  if (pressed_ && pressedKey_ >= 0 && KeyAt(ToPad(point)) != pressedKey_) {
    DrawKey(static_cast<size_t>(pressedKey_), false);
    Present();
    pressed_ = false;
  }
  CDialog::OnMouseMove(flags, point);
}

void CFmKeyPad::OnLButtonUp(ce::UINT flags, mfc::CPoint point) {
  const int key = KeyAt(ToPad(point));
  if (key >= 0 && key == pressedKey_) {
    const auto i = static_cast<size_t>(key);
    Act(i);
    if (padDC_) {
      DrawKey(i, false);
      Present();
    }
  }
  CDialog::OnLButtonUp(flags, point);
}

void CFmKeyPad::Act(size_t i) {
  const char16_t k = PadKeys()[i].key;
  if (k == u'K') {
    // Returns without DrawEntry, as a stored frequency has already released the DC.
    Confirm();
    return;
  }
  if (k == u'D') {
    FmEntryDelete(entry_);
  } else {
    FmEntryKey(entry_, k);
  }
  DrawEntry();
}

void CFmKeyPad::Confirm() {
  const FmBand band =
      FmBandFor(LumGetNeedCustomizeFM() != 0, LumRegistryGetFlag(u"Freq_JPN") == 1, LumGetFMAPSetting());
  if (!band.Holds(entry_.frequency)) {
    LumUiShowAlertDlg(Lum_Strings().GetString(band.message, -1));
    ce::Sleep(10);
    // Setting the same timer id again restarts it, so another rejected OK keeps the alert up for a
    // further three seconds.
    SetTimer(kTimerFmAlert, 3000);
    return;
  }
  // An alert from an earlier rejected try may still be showing.
  LumUiHideAlertDlg();
  WriteFmFrequency(entry_.frequency);
  Release();
  EndDialog(kKeyPadResultStored);
}

void CFmKeyPad::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerFmAlert) return;
  // Windows timers repeat, so this one is stopped at its first tick.
  KillTimer(kTimerFmAlert);
  LumUiHideAlertDlg();
}

}  // namespace applets
