/*
 * Lets the user pick a language by turning a vertical wheel. The constructor loads the codes,
 * InitApplet renders one row per language into a tall off-screen strip, and DrawWheel copies that
 * strip to the page, wrapped around at offset_. A release starts the glide timer; each unsettled
 * tick moves offset_ and wakes the drawing thread, which steps one more pixel and repaints. Once
 * the wheel rests on a row, Apply stores the code and broadcasts it. The thread uses the strip,
 * the page and offset_ under lock_, so it has to end before any of these is destroyed.
 */
#include "app_shell/systemsetting/language_page.h"

#include <cstdio>
#include <cstdlib>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/systemsetting/language_wheel.h"
#include "ce/gdi.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace applets {
namespace {

constexpr int kVisibleRows = 6;

// Holds the critical section for one scope, so the early returns in OnPageMove release it too.
// Copying is disabled because a second destructor would leave the section twice.
class Locked {
 public:
  explicit Locked(ce::CRITICAL_SECTION& cs) : cs_(cs) { ce::EnterCriticalSection(&cs_); }
  ~Locked() { ce::LeaveCriticalSection(&cs_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  ce::CRITICAL_SECTION& cs_;
};

// Writes three values under an existing key; if the key cannot be opened, nothing is stored.
void WriteLanguage(uint32_t code, uint32_t voice) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, 0, &key) != ce::ERROR_SUCCESS) return;
  const std::pair<const char16_t*, ce::DWORD> values[] = {{u"Text", code}, {u"Voice", voice}, {u"ShellLang", code}};
  for (const auto& [name, value] : values) {
    ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  }
  ce::RegCloseKey(key);
}

}  // namespace

CLanguagePage::CLanguagePage() : AppletPage(u"LANG_CAPTION_LANGUAGE", {true, false}) {
  ce::InitializeCriticalSection(&lock_);
  onMessage(shell::WM_AP_POWER_LOST, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    Locked hold(lock_);
    // With a direction of 0, a wake-up still pending in the drawing thread repaints the wheel
    // without moving it.
    direction_ = 0;
    return 0;
  });
  // The stored list leads with its count; the codes follow it.
  count_ = static_cast<int>(LumGetAvailableLanguageNums());
  ce::BYTE list[256] = {};  // the count byte and up to 255 codes
  ce::DWORD size = sizeof list;
  LumGetAvailableLanguage(list, &size);
  // The size includes the leading count byte: 5 bytes returned mean 4 codes. A size of 0 or 1, or
  // one beyond the buffer, counts as an empty list.
  const int stored = size > 1 && size <= sizeof list ? static_cast<int>(size) - 1 : 0;
  // Keeps count_ within the codes really received, so the assign below reads no unfilled entries.
  if (count_ > stored) count_ = stored;
  codes_.assign(list + 1, list + 1 + count_);
  code_ = LumGetShellLanguage();
  selected_ = WheelIndexOfCode(codes_, code_);
  // Starting from the current language means that settling on it again does not reload the
  // caption.
  lastApplied_ = code_;
}

CLanguagePage::~CLanguagePage() {
  // Comes first because the thread draws from the strip and takes lock_. After OnPageEnding it
  // does nothing, as the handles are already cleared.
  StopThread();
  if (stripDC_) {
    // A bitmap cannot be deleted while it is selected into a context, so the previous one goes
    // back before strip_ is deleted.
    ce::SelectObject(stripDC_, stripPrevious_);
    ce::DeleteDC(stripDC_);
  }
  if (strip_) ce::DeleteObject(strip_);
  ce::DeleteCriticalSection(&lock_);
}

void CLanguagePage::InitApplet() {
  const bool large = Geometry().large;
  rowHeight_ = large ? 38 : 34;
  wheel_ = large ? ce::RECT{117, 44, 364, 272} : ce::RECT{49, 36, 270, 240};
  SetBackground(Picture(u"language.png", true));
  effect_ = Picture(u"LangEffect.png", true);
  rowBackground_ = Picture(u"LangBtn.png");
  // Needs rowHeight_, wheel_ and rowBackground_, which are set above.
  BuildStrip();
  offset_ = WheelPaintOffset(count_, selected_, rowHeight_);
  // Auto-reset events: one signal releases one wait, and signals that arrive before the thread
  // wakes merge into a single step.
  upEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  moveEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  // Started last, because the thread waits on upEvent_ at once and draws with everything prepared
  // above.
  thread_ = ce::CreateThread(nullptr, 0, &CLanguagePage::DrawingThread, this, 0, nullptr);
}

void CLanguagePage::BuildStrip() {
  if (count_ <= 0) return;
  const int w = wheel_.right - wheel_.left, h = rowHeight_ * count_;
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  stripDC_ = ce::CreateCompatibleDC(screen);
  // Made from the screen context: a new memory context holds a monochrome bitmap, and a bitmap
  // compatible with it would be monochrome too.
  strip_ = ce::CreateCompatibleBitmap(screen, w, h);
  ce::ReleaseDC(ce::HWND{}, screen);
  stripPrevious_ = ce::SelectObject(stripDC_, strip_);
  // The background picture is laid down in pieces of six rows, the last one cut to fit. Eight rows
  // of 38 make 304 lines: one piece of 228, then one of 76.
  for (int top = 0; top < h; top += kVisibleRows * rowHeight_) {
    const int rows = h - top < kVisibleRows * rowHeight_ ? (h - top) : kVisibleRows * rowHeight_;
    CopyBitmap(stripDC_, rowBackground_, 0, top, w, rows, 0, 0);
  }
  TextStyle style;
  style.height = 18;
  style.colour = 0x636363;
  for (int i = 0; i < count_; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%d. ", i + 1);
    std::u16string text(number, number + std::char_traits<char>::length(number));
    // A language without a name in the string table keeps just its number.
    if (const char16_t* name = Lum_Strings().GetString(u"LANGUAGE_NAME", codes_[static_cast<size_t>(i)])) text += name;
    DrawPageText(stripDC_, text, {0, i * rowHeight_, w, (i + 1) * rowHeight_}, style);
  }
}

void CLanguagePage::DrawWheel(ce::HDC dc) {
  EraseToBackground(wheel_);
  if (count_ <= 0 || !stripDC_) return;
  const int total = count_ * rowHeight_;
  // Short lists start lower, so that the selected row still falls into the band: with three
  // languages and rows of 38 the strip begins at 44 + 38 = 82.
  const int top = wheel_.top + WheelRowShift(count_) * rowHeight_;
  int space = wheel_.bottom - top;
  if (space > total) space = total;  // no row is shown twice
  const int w = wheel_.right - wheel_.left;
  int y = 0;
  int s = ((-offset_) % total + total) % total;
  while (y < space) {
    const int n = std::min(total - s, space - y);
    ce::BitBlt(dc, wheel_.left, top + y, w, n, stripDC_, 0, s, ce::SRCCOPY);
    y += n;
    s = 0;
  }
}

void CLanguagePage::BeforePaint() {
  Locked hold(lock_);
  // A paint starts from the selected row, so the position of an unfinished drag or glide is
  // dropped.
  offset_ = WheelPaintOffset(count_, selected_, rowHeight_);
}

void CLanguagePage::DrawContent(ce::HDC page) {
  Locked hold(lock_);
  DrawWheel(page);
  BlendBitmap(page, effect_, 0, 0, Geometry().width, Geometry().height, 0, 0, 255);
}

// Both areas are erased before the effect is blended, since blending over the previous picture
// would add up. The effect is read at the same coordinates it is drawn to, which keeps it aligned
// with the full-page blend in DrawContent.
void CLanguagePage::RefreshWheel() {
  const ce::HDC page = PageDC();
  DrawWheel(page);
  const ce::RECT& c = Geometry().caption;
  EraseToBackground(c);
  for (const ce::RECT& r : {wheel_, c})
    BlendBitmap(page, effect_, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top, 255);
  DrawCaption(page);
  CopyToWindow(wheel_);
  CopyToWindow(c);
}

ce::DWORD CLanguagePage::DrawingThread(ce::LPVOID self) {
  auto* page = static_cast<CLanguagePage*>(self);
  for (;;) {
    ce::WaitForSingleObject(page->upEvent_, ce::INFINITE);
    // Tested after the wait, so a stop request takes effect only once upEvent_ is signalled as
    // well.
    if (page->stop_) return 0;
    // Held over both the step and the repaint, because the UI thread changes offset_ and draws
    // through the same contexts.
    Locked hold(page->lock_);
    page->offset_ = WheelScroll(page->count_, page->offset_, page->direction_, page->rowHeight_);
    page->RefreshWheel();
  }
}

// Sets the flag, then wakes the thread, then waits for it; in another order the thread could go
// back to its endless wait. The caller must not hold lock_, or a thread waiting for the lock could
// never finish. Cleared handles make a second call harmless.
void CLanguagePage::StopThread() {
  if (thread_) {
    stop_ = true;
    ce::SetEvent(upEvent_);
    ce::WaitForSingleObject(thread_, ce::INFINITE);
    ce::CloseHandle(thread_);
    thread_ = {};
  }
  for (ce::HANDLE* h : {&upEvent_, &moveEvent_}) {
    if (*h) ce::CloseHandle(*h);
    *h = {};
  }
}

void CLanguagePage::OnPageEnding() {
  KillTimer(kTimerGlide);
  StopThread();
}

void CLanguagePage::OnPagePress(ce::POINT p) {
  moved_ = false;
  releasedIn_ = false;
  lastY_ = p.y;
  total_ = 0;
  if (Contains(wheel_, p)) {
    pressedIn_ = true;
    drag_ = false;
  } else {
    pressedIn_ = false;
    KillTimer(kTimerGlide);
  }
}

void CLanguagePage::OnPageMove(ce::POINT p) {
  if (!Contains(wheel_, p)) return;
  const int delta = p.y - lastY_;
  lastY_ = p.y;
  total_ += delta;
  moved_ = true;
  Locked hold(lock_);
  // A move without vertical change stops the stepping and counts as the start of a drag.
  if (delta == 0) {
    drag_ = true;
    direction_ = 0;
    return;
  }
  // Small jitter does not turn the wheel: moves of 1 and 1 add up to 2 and are ignored, a third
  // makes 3 and starts the drag. From then on each move scrolls by its own delta, so the first
  // ignored pixels are not made up.
  if (std::abs(total_) > 2) drag_ = true;
  if (!drag_) return;
  offset_ = WheelScroll(count_, offset_, delta, rowHeight_);
  RefreshWheel();
}

void CLanguagePage::OnPageRelease(ce::POINT p) {
  releasedIn_ = Contains(wheel_, p);
  // Even a tap without movement starts the timer; a wheel already on a row then settles at the
  // first tick and its language is applied.
  if (pressedIn_ || moved_ || releasedIn_) SetTimer(kTimerGlide, 5);
}

void CLanguagePage::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerGlide) return;
  GlideStep g;
  {
    // Released before the event is set and before Apply, which takes the lock itself.
    Locked hold(lock_);
    g = WheelGlide(count_, offset_, rowHeight_);
    if (!g.settled) {
      offset_ = g.offset;
      direction_ = g.direction;
    }
  }
  if (!g.settled) {
    ce::SetEvent(upEvent_);
    return;
  }
  KillTimer(kTimerGlide);
  if (count_ <= 0) return;
  selected_ = g.index;
  // The settled index lies in 0..count_ - 1, so it is valid for codes_.
  Apply(codes_[static_cast<size_t>(selected_)]);
}

void CLanguagePage::Apply(uint32_t code) {
  code_ = code;
  const uint32_t voice = code;  // the applet is the device's only language choice
  // Stored before the broadcast, so a receiver that reads the registry finds the new language.
  WriteLanguage(code, voice);
  ce::PostMessage(ce::HWND_BROADCAST, shell::WM_AP_LANGUAGE_CHANGED, code, voice);
  BackUpSettings(0);
  // Only a real change needs the new caption; the registry write, broadcast and backup above
  // happen on each settling.
  if (code != lastApplied_) {
    ReloadCaption();
    Locked hold(lock_);
    RefreshWheel();
  }
  lastApplied_ = code;
}

}  // namespace applets
