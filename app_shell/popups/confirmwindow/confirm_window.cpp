/*
 * Composes a two-button window in an off-screen bitmap and copies finished rectangles to the
 * screen, so painting is a single blit. A derived dialog calls PrepareSurface first, then
 * SetupButtons, which copies the image index found there, and then draws. Mouse down marks a
 * button pressed, sliding off cancels the press, and a release inside posts the button's id back
 * to the window, where the derived class handles it.
 */
#include "app_shell/popups/confirmwindow/confirm_window.h"

#include <cstring>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/audio.h"
#include "ce/kernel.h"

namespace popups {
namespace {

// Right and bottom edges are outside: for the large yes button, {66, 183, 223, 234}, x = 222 hits
// and x = 223 misses. An empty rectangle matches no point.
bool Contains(const ce::RECT& r, ce::POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// Only a width of exactly 480 gives the large set; any other width gets the 320x240 one. Source
// and target sizes agree, so button pictures are not scaled: the large normal part is 315 - 158 =
// 157 wide, as is the yes button, 223 - 66.
ConfirmLayout MakeConfirmLayout(int screenWidth) {
  ConfirmLayout l;
  l.large = screenWidth == 480;
  if (l.large) {
    l.background = u"\\ZOVORad\\480X272\\480X272BackGround.png";
    l.button = u"\\ZOVORad\\480X272\\480X320ConfirmButton.png";
    l.normalSrc = {158, 0, 315, 51};
    l.pressedSrc = {0, 0, 157, 51};
    l.screen = {0, 0, 479, 271};
    l.yes = {66, 183, 223, 234};
    l.no = {256, 183, 413, 234};
  } else {
    l.background = u"\\ZOVORad\\320X240\\320X240BackGround.png";
    l.button = u"\\ZOVORad\\320X240\\320X240ConfirmButton.png";
    l.normalSrc = {135, 0, 269, 43};
    l.pressedSrc = {0, 0, 134, 43};
    l.screen = {0, 0, 319, 239};
    l.yes = {23, 173, 157, 216};
    l.no = {162, 173, 296, 216};
  }
  return l;
}

CConfirmWindow::CConfirmWindow() : CDialog(kIddConfirmWindow) {
  width_ = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  height_ = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  // Chosen in the constructor, so that a derived constructor can already place its own rectangles
  // by layout_.large.
  layout_ = MakeConfirmLayout(width_);
}

CConfirmWindow::~CConfirmWindow() {
  // memBitmap_ is declared after memDC_ and so destroyed before it. GDI does not delete a bitmap
  // that is still selected, hence the old one goes back in first.
  if (memDC_.GetSafeHdc() && memPrevious_) memDC_.SelectObject(memPrevious_);
}

mfc::CString CConfirmWindow::Text(const char16_t* name) { return Lum_Strings().GetString(name, -1); }

void CConfirmWindow::MakeFont(mfc::CFont& font, int height) {
  ce::LOGFONT lf{};
  // A positive height is the height of the whole character cell; a negative one would mean the
  // characters alone.
  lf.lfHeight = height;
  lf.lfWeight = 700;
  lf.lfCharSet = 1;
  lf.lfQuality = 5;
  // sizeof counts bytes with the closing zero: 7 characters of 2 bytes, 14 in all.
  std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
  font.CreateFontIndirect(&lf);
}

// Needs an existing window, for its client DC. The memory bitmap is in place even when the result
// is false, so a caller may ignore the result and go on drawing.
bool CConfirmWindow::PrepareSurface() {
  LumCurrentDir(folder_, ce::HMODULE{});
  {
    mfc::CClientDC client(this);
    memDC_.CreateCompatibleDC(&client);
    // Made to match the client DC, not memDC_: a new memory DC holds a monochrome bitmap, and a
    // match for that would have no colours.
    memBitmap_.CreateCompatibleBitmap(&client, width_, height_);
  }
  memPrevious_ = memDC_.SelectObject(&memBitmap_);
  backgroundImage_ = images_.Add((folder_.str() + layout_.background).c_str());
  buttonImage_ = images_.Add((folder_.str() + layout_.button).c_str());
  if (backgroundImage_ < 0 || buttonImage_ < 0) {
    // Said in the log, not in a box: a box would stand in front of the buttons while the
    // count runs. The window draws plain in place of a missing picture (below).
    ce::NKDbgPrintfW(u"Unplug AP load images fail!\n");
    return false;
  }
  return true;
}

// The array index becomes the id that OnLButtonUp posts: 0 for yes, 1 for no. The third slot of
// buttons_ is left alone; its empty rectangle is neither drawn nor hit.
void CConfirmWindow::SetupButtons(const char16_t* yesCaption, const char16_t* noCaption) {
  const ce::RECT places[2] = {layout_.yes, layout_.no};
  const char16_t* captions[2] = {yesCaption, noCaption};
  for (int i = 0; i < 2; ++i) {
    ConfirmButton& b = buttons_[static_cast<size_t>(i)];
    b.dst = places[i];
    b.normalSrc = layout_.normalSrc;
    b.pressedSrc = layout_.pressedSrc;
    b.caption = Text(captions[i]);
    b.image = buttonImage_;
    b.id = i;
    b.pressed = false;
  }
}

void CConfirmWindow::DrawBackground() { EraseToBackground(ce::RECT{0, 0, width_, height_}); }

void CConfirmWindow::EraseToBackground(const ce::RECT& r) {
  // Without its picture the background is plain black, so that what is drawn again covers what was there.
  if (backgroundImage_ < 0) {
    memDC_.FillSolidRect(&r, ce::RGB(0, 0, 0));
    return;
  }
  // The same rectangle serves as target and source, so the background picture must be laid out in
  // screen coordinates.
  images_.Draw(&memDC_, backgroundImage_, false, 255, &r, &r);
}

void CConfirmWindow::DrawConfirmButton(const ConfirmButton& b) {
  if (b.dst.right <= b.dst.left) return;
  // Each redraw starts from the background, so the earlier face and caption cannot show through.
  EraseToBackground(b.dst);
  if (b.image >= 0) {
    images_.Draw(&memDC_, b.image, true, 255, &b.dst, b.pressed ? &b.pressedSrc : &b.normalSrc);
  } else {
    // Without its picture a button is a plain face with a light edge, darker while pressed.
    memDC_.FillSolidRect(&b.dst, ce::RGB(200, 200, 200));
    const ce::RECT face{b.dst.left + 2, b.dst.top + 2, b.dst.right - 2, b.dst.bottom - 2};
    memDC_.FillSolidRect(&face, b.pressed ? ce::RGB(24, 40, 64) : ce::RGB(48, 72, 112));
  }
  const ce::HGDIOBJ previous = memDC_.SelectObject(&captionFont_);
  memDC_.SetTextColor(ce::RGB(255, 255, 255));
  memDC_.SetBkMode(ce::TRANSPARENT);
  ce::RECT area = b.dst;
  memDC_.DrawText(b.caption, &area, ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
  memDC_.SelectObject(previous);
}

void CConfirmWindow::CopyToWindow(const ce::RECT& r) {
  mfc::CClientDC client(this);
  client.BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memDC_, r.left, r.top, ce::SRCCOPY);
}

void CConfirmWindow::OnPaint() {
  mfc::CPaintDC dc(this);
  dc.BitBlt(0, 0, width_, height_, &memDC_, 0, 0, ce::SRCCOPY);
}

// An empty brush keeps the system from filling the background before OnPaint covers it, which
// would flicker.
ce::HBRUSH CConfirmWindow::OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) {
  return ce::HBRUSH{ce::GetStockObject(ce::NULL_BRUSH)};
}

void CConfirmWindow::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  for (ConfirmButton& b : buttons_) {
    if (!Contains(b.dst, point)) continue;
    b.pressed = true;
    DrawConfirmButton(b);
    CopyToWindow(b.dst);
    const std::u16string sound = folder_.str() + u"click_08.wav";
    ce::PlaySound(sound.c_str(), ce::HMODULE{}, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NODEFAULT);
  }
  Default();
}

// A press that slides off is cancelled for good: coming back over the button does not press it
// again, and a later release finds nothing pressed.
void CConfirmWindow::OnMouseMove(ce::UINT, mfc::CPoint point) {
  for (ConfirmButton& b : buttons_) {
    if (!b.pressed || Contains(b.dst, point)) continue;
    b.pressed = false;
    DrawConfirmButton(b);
    CopyToWindow(b.dst);
  }
  Default();
}

void CConfirmWindow::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  for (ConfirmButton& b : buttons_) {
    if (!b.pressed || !Contains(b.dst, point)) continue;
    b.pressed = false;
    DrawConfirmButton(b);
    CopyToWindow(b.dst);
    // Posted, not called, so this handler finishes first; the receiver may sleep or end the
    // dialog.
    PostMessage(shell::WM_AP_DEFERRED_TAP, static_cast<ce::WPARAM>(b.id), 0);
  }
  Default();
}

}  // namespace popups
