// Device contexts and drawing objects: CDC with the paint, client and window DCs, and
// CBitmap, CFont, CBrush, CPen, CRgn that delete their object when they go.
#pragma once

#include "ce/gdi.h"
#include "ce/windows.h"
#include "mfc/cstring.h"
#include "mfc/geometry.h"

namespace mfc {

using ce::BOOL;
using ce::FALSE;
using ce::TRUE;

// Owner of one GDI handle: the inline Create methods of the derived classes pass a fresh handle to
// Attach, a typed conversion reads it back, and the destructor deletes it. Detach takes the handle
// out when it must outlive this object.
class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject() { DeleteObject(); }
  // Not copyable, since two objects holding one handle would both delete it.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  ce::HGDIOBJ m_hObject;
  ce::HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(ce::HGDIOBJ object);
  ce::HGDIOBJ Detach();
  BOOL DeleteObject();
};

class CBitmap : public CGdiObject {
 public:
  // Hands out the handle without giving up ownership: the value is of no use once this object has
  // deleted its bitmap.
  operator ce::HBITMAP() const { return ce::HBITMAP{m_hObject}; }  // NOLINT
  BOOL CreateBitmap(int w, int h, ce::UINT planes, ce::UINT bits, const void* data) {
    return Attach(ce::CreateBitmap(w, h, planes, bits, data));
  }
  BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
  // A bitmap of the current resource module.
  BOOL LoadBitmap(ce::UINT id);
  // The result is GetObject's byte count, 0 on failure; the size and format go to bm.
  int GetBitmap(ce::BITMAP* bm) const { return ce::GetObject(m_hObject, sizeof(ce::BITMAP), bm); }
};

class CFont : public CGdiObject {
 public:
  operator ce::HFONT() const { return ce::HFONT{m_hObject}; }  // NOLINT
  BOOL CreateFontIndirect(const ce::LOGFONT* lf) { return Attach(ce::CreateFontIndirect(lf)); }
  // The size is in tenths of a point, so 90 asks for a 9-point font.
  BOOL CreatePointFont(int tenthsOfPoint, const char16_t* face);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // The result of CreateSolidBrush is dropped here; call that method directly where a failure must
  // be noticed.
  explicit CBrush(ce::COLORREF colour) { CreateSolidBrush(colour); }
  operator ce::HBRUSH() const { return ce::HBRUSH{m_hObject}; }  // NOLINT
  BOOL CreateSolidBrush(ce::COLORREF colour) { return Attach(ce::CreateSolidBrush(colour)); }
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, ce::COLORREF colour) { CreatePen(style, width, colour); }
  operator ce::HPEN() const { return ce::HPEN{m_hObject}; }  // NOLINT
  BOOL CreatePen(int style, int width, ce::COLORREF colour) { return Attach(ce::CreatePen(style, width, colour)); }
};

class CRgn : public CGdiObject {
 public:
  operator ce::HRGN() const { return ce::HRGN{m_hObject}; }  // NOLINT
  // The right and bottom edges lie outside the region: (0, 0, 10, 10) holds the point (9, 9) but
  // not (10, 10).
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(ce::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(const ce::RECT* rect) { return Attach(ce::CreateRectRgnIndirect(rect)); }
  // Stores the combination in this object's region, which must already exist, as CombineRgn
  // replaces the content of a region and makes none. a must not be null; b may be, for a mode such
  // as RGN_COPY that reads one source.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ce::CombineRgn(*this, *a, b ? ce::HRGN(*b) : ce::HRGN{}, mode);
  }
  BOOL PtInRegion(int x, int y) const { return ce::PtInRegion(*this, x, y); }
};

class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  // Not copyable, because with owned_ set both copies would delete the same DC.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  ce::HDC m_hDC;
  ce::HDC GetSafeHdc() const { return m_hDC; }
  operator ce::HDC() const { return m_hDC; }  // NOLINT
  // A DC object for a handle that stays the caller's (not deleted with the object).
  BOOL Attach(ce::HDC dc);
  ce::HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Returns the object selected before. Keep it and select it back through the handle overload
  // before the new object is destroyed, since a GDI object should not be deleted while a DC still
  // uses it. object is read without a null check.
  ce::HGDIOBJ SelectObject(const CGdiObject* object) { return ce::SelectObject(m_hDC, object->m_hObject); }
  ce::HGDIOBJ SelectObject(ce::HGDIOBJ object) { return ce::SelectObject(m_hDC, object); }
  ce::COLORREF SetTextColor(ce::COLORREF c) { return ce::SetTextColor(m_hDC, c); }
  ce::COLORREF SetBkColor(ce::COLORREF c) { return ce::SetBkColor(m_hDC, c); }
  int SetBkMode(int mode) { return ce::SetBkMode(m_hDC, mode); }
  void FillSolidRect(const ce::RECT* rect, ce::COLORREF colour);
  // Takes a width and height where the other overload takes edges: the rectangle {10, 10, 30, 20}
  // is x 10, y 10, w 20, h 10 here.
  void FillSolidRect(int x, int y, int w, int h, ce::COLORREF colour);
  int FillRect(const ce::RECT* rect, CBrush* brush) { return ce::FillRect(m_hDC, rect, *brush); }
  // src may be null for raster operations that read no source, such as PATCOPY or BLACKNESS;
  // StretchBlt and AlphaBlend need a real one.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, ce::DWORD rop) {
    return ce::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : ce::HDC{}, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, ce::DWORD rop) {
    return ce::StretchBlt(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, rop);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, ce::BLENDFUNCTION blend) {
    return ce::AlphaBlend(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, blend);
  }
  // rect is writable because DT_CALCRECT returns the measured size in it. The length is passed
  // along, so the text need not be scanned for its end.
  int DrawText(const CString& text, ce::LPRECT rect, ce::UINT format) {
    return ce::DrawText(m_hDC, text.GetString(), text.GetLength(), rect, format);
  }
  BOOL TextOut(int x, int y, const CString& text) {
    return ce::TextOut(m_hDC, x, y, text.GetString(), text.GetLength());
  }
  CSize GetTextExtent(const CString& text) const;
  ce::COLORREF GetPixel(int x, int y) const { return ce::GetPixel(m_hDC, x, y); }

 protected:
  bool owned_ = false;  // made by CreateCompatibleDC: deleted with the object
};

// BeginPaint/EndPaint of a window.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(class CWnd* wnd);
  ~CPaintDC() override;
  // Holds what BeginPaint reported, including the area to repaint, and has to last until EndPaint,
  // which takes it again.
  ce::PAINTSTRUCT m_ps{};

 private:
  ce::HWND hwnd_;
};

// GetDC/ReleaseDC of a window's client area (CClientDC) or whole window (CWindowDC).
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  // Runs before CDC's destructor, as a derived destructor does, and owned_ is false by default, so
  // the base does not delete a DC that has to be released instead.
  ~CClientDC() override;

 private:
  // Kept because ReleaseDC wants the window as well as the DC.
  ce::HWND hwnd_;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 private:
  ce::HWND hwnd_;
};

}  // namespace mfc
