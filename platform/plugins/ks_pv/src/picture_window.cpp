/*
 * Runs the child window that paints a picture and animates the change to the next. Show and
 * ShowWithTransition set the pictures and invalidate; painting happens later in WM_PAINT, from
 * m_to alone or from a frame mixed out of m_from and m_to. Two timers reach OnTimer: one advances
 * m_step until EndTransition, the other calls the owner's tick. The window owns its object, which
 * is deleted in WM_NCDESTROY, so owners should keep the handle and ask From for the pointer.
 */
#include "picture_window.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "ce/gdi.h"
#include "transitions.h"

namespace kspv {
namespace {

constexpr const char16_t* kClassName = u"ksPVPicture";
constexpr ce::UINT_PTR kTimerTransition = 1;
constexpr ce::UINT_PTR kTimerTicks = 2;

void Blit(ce::HDC dc, const PhotoImage& image) {
  if (image.Empty()) return;
  ce::BITMAPINFO info{};
  // The negative height makes the rows run top down like PhotoImage's. Rows of 32-bit pixels need
  // no padding, so one memcpy fills the bitmap.
  info.bmiHeader = {sizeof(ce::BITMAPINFOHEADER), image.width, -image.height, 1, 32, ce::BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const ce::HBITMAP bitmap = ce::CreateDIBSection(dc, &info, ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
  if (!bitmap || bits == nullptr) return;
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * 4);
  const ce::HDC mem = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(mem, bitmap);
  ce::BitBlt(dc, 0, 0, image.width, image.height, mem, 0, 0, ce::SRCCOPY);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  ce::SelectObject(mem, old);
  ce::DeleteDC(mem);
  ce::DeleteObject(bitmap);
}

}  // namespace

PictureWindow* PictureWindow::Create(ce::HWND parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!parent || width <= 0 || height <= 0) return nullptr;
  ce::WNDCLASS existing{};
  // The class is registered once and shared by later windows, views and demos alike.
  if (!ce::GetClassInfo(ce::HINSTANCE{}, kClassName, &existing)) {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &PictureWindow::Proc;
    wc.lpszClassName = kClassName;
    ce::RegisterClass(&wc);
  }
  const ce::HWND hwnd = ce::CreateWindowEx(0, kClassName, u"ksPV", ce::WS_CHILD | ce::WS_VISIBLE, x, y, width, height,
                                           parent, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
  if (!hwnd) return nullptr;
  auto* window = new PictureWindow(hwnd, {width, height});
  // Messages sent during CreateWindowEx arrive before this is set; Proc sees a null pointer and
  // leaves them to DefWindowProc.
  ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(window));
  // A black picture of the window's size, so the first paint and the first transition have
  // something to start from.
  window->m_to = PhotoImage(width, height, 0);
  return window;
}

PictureWindow* PictureWindow::From(ce::HWND hwnd) {
  if (!hwnd || !ce::IsWindow(hwnd)) return nullptr;
  char16_t name[32] = {};
  // The class name is checked before the user data is trusted as a pointer, since another window
  // may keep anything there.
  if (ce::GetClassName(hwnd, name, 32) == 0 || std::u16string_view(name) != kClassName) return nullptr;
  return reinterpret_cast<PictureWindow*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
}

void PictureWindow::Destroy() {
  ce::DestroyWindow(m_hwnd);  // WM_NCDESTROY deletes this object
}

ce::LRESULT PictureWindow::Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* self = reinterpret_cast<PictureWindow*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (self == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case ce::WM_ERASEBKGND:
      // Claims the background is erased; Paint covers the area itself, and erasing first would
      // flicker.
      return 1;
    case ce::WM_PAINT:
      self->Paint();
      return 0;
    case ce::WM_TIMER:
      self->OnTimer(wParam);
      return 0;
    case ce::WM_NCDESTROY:
      // The last message a window gets. The pointer is cleared before the delete, and `self` must
      // not be touched afterwards.
      ce::SetWindowLong(hwnd, ce::GWL_USERDATA, 0);
      delete self;
      return 0;
    default:
      break;
  }
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

void PictureWindow::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hwnd, &ps);
  if (InTransition())
    Blit(dc, TransitionFrame(m_effect, m_from, m_to, m_step, kTransitionSteps));
  else
    Blit(dc, m_to);
  ce::EndPaint(m_hwnd, &ps);
}

void PictureWindow::Show(PhotoImage picture) {
  // Cutting a transition short still runs its `done`, so its owner is told in either case.
  if (InTransition()) EndTransition();
  m_to = std::move(picture);
  ce::InvalidateRect(m_hwnd, nullptr, ce::FALSE);
}

void PictureWindow::ShowWithTransition(PhotoImage picture, int32_t effect, std::function<void()> done) {
  if (InTransition()) EndTransition();
  m_from = std::move(m_to);
  m_to = std::move(picture);
  m_effect = effect;
  m_done = std::move(done);
  // Effect 0, or pictures of different size that cannot be mixed, switch at once. `done` then runs
  // before this method returns.
  if (m_from.width != m_to.width || m_from.height != m_to.height || effect == 0) {
    m_step = kStepsNone;
    ce::InvalidateRect(m_hwnd, nullptr, ce::FALSE);
    if (auto d = std::exchange(m_done, nullptr)) d();
    return;
  }
  m_step = 0;
  ce::SetTimer(m_hwnd, kTimerTransition, kTransitionStepMs, nullptr);
  ce::InvalidateRect(m_hwnd, nullptr, ce::FALSE);
}

void PictureWindow::EndTransition() {
  ce::KillTimer(m_hwnd, kTimerTransition);
  m_step = kStepsNone;
  m_from = {};
  ce::InvalidateRect(m_hwnd, nullptr, ce::FALSE);
  // Runs last, with m_done already emptied, so the callback is called once and may itself start
  // another transition.
  if (auto d = std::exchange(m_done, nullptr)) d();
}

// Calling this again replaces both tick and period, since the timer id is the same. The first tick
// comes after a full `ms`.
void PictureWindow::StartTicks(uint32_t ms, std::function<void()> tick) {
  m_tick = std::move(tick);
  ce::SetTimer(m_hwnd, kTimerTicks, ms, nullptr);
}

void PictureWindow::StopTicks() {
  ce::KillTimer(m_hwnd, kTimerTicks);
  m_tick = nullptr;
}

void PictureWindow::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerTransition) {
    // A timer message can still arrive after the transition has ended; it must not advance the
    // idle step value.
    if (!InTransition()) {
      ce::KillTimer(m_hwnd, kTimerTransition);
      return;
    }
    if (++m_step >= kTransitionSteps) {
      EndTransition();
    } else {
      ce::InvalidateRect(m_hwnd, nullptr, ce::FALSE);
    }
  } else if (id == kTimerTicks && m_tick) {
    const std::function<void()> tick = m_tick;  // the tick may stop the ticks
    tick();
  }
}

}  // namespace kspv
