/*
 * Wraps GDI object and device context handles in C++ objects. Bitmaps and fonts pass a new handle
 * to CGdiObject::Attach, which deletes the previous object before storing it. CDC tracks ownership
 * in owned_: a successful CreateCompatibleDC sets it and Attach clears it, so a borrowed context
 * outlives its CDC. Paint, client and window contexts are acquired in the constructor and given
 * back by the matching call in their own destructor.
 */
#include "mfc/cdc.h"

#include <algorithm>

#include "ce/dibfile.h"
#include "mfc/cwnd.h"
#include "mfc/module_state.h"

namespace mfc {

BOOL CGdiObject::Attach(ce::HGDIOBJ object) {
  // A failed create or load arrives here as a null handle and leaves the current object in place.
  if (!object) return ce::FALSE;
  DeleteObject();
  m_hObject = object;
  return ce::TRUE;
}

ce::HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, ce::HGDIOBJ{}); }

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return ce::FALSE;
  return ce::DeleteObject(std::exchange(m_hObject, ce::HGDIOBJ{}));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(ce::CreateCompatibleBitmap(dc ? dc->m_hDC : ce::HDC{}, w, h));
}

BOOL CBitmap::LoadBitmap(ce::UINT id) { return Attach(ce::LoadBitmap(AfxGetResourceHandle(), id)); }

BOOL CFont::CreatePointFont(int tenthsOfPoint, const char16_t* face) {
  ce::LOGFONT lf{};
  // With 720 tenths of a point to the inch at 96 dpi, 120 gives 120 * 96 / 720 = 16, stored as
  // -16; a negative height means character height, not cell height.
  lf.lfHeight = -(tenthsOfPoint * 96 / 720);
  lf.lfWeight = 400;
  const std::u16string_view name(face != nullptr ? face : u"");
  // lf starts zeroed, so copying at most LF_FACESIZE - 1 characters keeps a terminator.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), ce::LF_FACESIZE - 1), lf.lfFaceName);
  return CreateFontIndirect(&lf);
}

CDC::~CDC() {
  if (owned_) DeleteDC();
}

BOOL CDC::Attach(ce::HDC dc) {
  if (!dc) return ce::FALSE;
  m_hDC = dc;
  owned_ = false;
  return ce::TRUE;
}

ce::HDC CDC::Detach() {
  owned_ = false;
  return std::exchange(m_hDC, ce::HDC{});
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  m_hDC = ce::CreateCompatibleDC(dc ? dc->m_hDC : ce::HDC{});
  owned_ = static_cast<bool>(m_hDC);
  return owned_ ? ce::TRUE : ce::FALSE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return ce::FALSE;
  owned_ = false;
  return ce::DeleteDC(std::exchange(m_hDC, ce::HDC{}));
}

void CDC::FillSolidRect(const ce::RECT* rect, ce::COLORREF colour) {
  const ce::HBRUSH brush = ce::CreateSolidBrush(colour);
  ce::FillRect(m_hDC, rect, brush);
  ce::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int w, int h, ce::COLORREF colour) {
  const ce::RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, colour);
}

CSize CDC::GetTextExtent(const CString& text) const {
  ce::SIZE size{0, 0};
  ce::GetTextExtentPoint32(m_hDC, text.GetString(), text.GetLength(), &size);
  return size;
}

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd->m_hWnd) { m_hDC = ce::BeginPaint(hwnd_, &m_ps); }
CPaintDC::~CPaintDC() {
  ce::EndPaint(hwnd_, &m_ps);
  // With the handle cleared, DeleteDC in the base destructor has nothing to delete.
  m_hDC = ce::HDC{};
}

CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : ce::HWND{}) { m_hDC = ce::GetDC(hwnd_); }
CClientDC::~CClientDC() {
  ce::ReleaseDC(hwnd_, m_hDC);
  m_hDC = ce::HDC{};
}

CWindowDC::CWindowDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : ce::HWND{}) { m_hDC = ce::GetWindowDC(hwnd_); }
CWindowDC::~CWindowDC() {
  ce::ReleaseDC(hwnd_, m_hDC);
  m_hDC = ce::HDC{};
}

}  // namespace mfc
