/*
 * Keeps a control's state, turns stylus messages into press states, and paints the control through
 * an off-screen bitmap. AttachAttribute fills a template and Create ties a control to its window
 * and broker; after that MessageIn and OnPaint do the work. MessageIn sets m_press and calls the
 * hooks that derived controls override, while OnPaint combines the state bits with what the broker
 * adds. Without a broker the control paints no background and sends no events.
 */
#include "app_shell/lumguilib/lum_ctl.h"

#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/lumguilib/postman.h"
#include "ce/windows.h"

CLumCtl::CLumCtl(const char16_t* name, const mfc::CRect* rect, int textId, const mfc::CRect* textRect, int image)
    : CItem(name), m_nImage(image), m_nTextId(textId) {
  if (rect) m_rect = *rect;
  m_textRect = textRect ? *textRect : mfc::CRect(0, 0, m_rect.Width(), m_rect.Height());
}

// The font stays behind, so a template's font must be taken separately, as TakeRowTemplate does.
// The state byte does come along and overwrites the visible, disabled, selected and hidden-text
// bits; set those after the assignment.
CLumCtl& CLumCtl::operator=(const CLumCtl* other) {
  m_strName = other->m_strName;
  m_rect = other->m_rect;
  m_nTextId = other->m_nTextId;
  m_textRect = other->m_textRect;
  m_nImage = other->m_nImage;
  m_nAlign = other->m_nAlign;
  m_byState = other->m_byState;
  m_bBottom = other->m_bBottom;
  return *this;
}

bool CLumCtl::AttachAttribute(const XmlAttributeMap* map) {
  // The region has to be read before the text rectangle, whose default is built from its width and
  // height.
  CXmlObject::GetAttribute(u"rgn", map, &m_rect);
  mfc::CString name;
  m_nTextId = CXmlObject::GetAttribute(u"text", map, &name) ? LumTextNameToIndex(name) : -1;
  if (!CXmlObject::GetAttribute(u"textrgn", map, &m_textRect))
    m_textRect.SetRect(0, 0, m_rect.Width(), m_rect.Height());
  CXmlObject::GetAttribute(u"align", map, &m_nAlign);
  if (CXmlObject::GetAttribute(u"img", map, &name)) m_nImage = LumImageNameToIndex(name);
  if (CXmlObject::GetAttribute(u"font", map, &name) && !name.IsEmpty()) {
    // A name that is no font defined earlier in the file leaves the default font.
    if (const CLumFont* font = LumLayoutTemplate<CLumFont>(name)) m_font = font;
  }
  CXmlObject::GetAttribute(u"bottom", map, &m_bBottom);
  return CItem::AttachAttribute(map);
}

bool CLumCtl::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName) {
  const CLumCtl* layout = LumLayoutTemplate<CLumCtl>(templateName);
  if (layout == nullptr) return false;
  *this = *layout;
  return Create(window, postman, id);
}

bool CLumCtl::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id) {
  m_pWnd = window;
  m_nId = id;
  m_pPostman = postman;
  if (postman) postman->AddControl(this);
  return true;
}

bool CLumCtl::SetText(const char16_t* text, bool repaint) {
  // A text stored here would be lost at the next paint, when DrawTextW loads the text of the id
  // into m_strText.
  if (m_nTextId != -1) return false;
  m_strText = text;
  if (repaint) OnPaint(nullptr);
  return true;
}

bool CLumCtl::SetText(char16_t c, bool repaint) {
  const char16_t text[2] = {c, u'\0'};
  if (m_nTextId != -1) return false;
  m_strText = mfc::CString(text, 1);
  if (repaint) OnPaint(nullptr);
  return true;
}

void CLumCtl::SetTextId(const char16_t* name, bool repaint) {
  m_nTextId = LumTextNameToIndex(name);
  if (repaint) OnPaint(nullptr);
}

void CLumCtl::MoveTo(int x, int y) { m_rect.OffsetRect(x - m_rect.left, y - m_rect.top); }

void CLumCtl::SetVisible(bool visible, bool repaint) {
  if (visible == GetState(LUMCTL_VISIBLE)) {
    // Shown again: its enabled state or text may have changed since it was painted.
    if (visible && repaint) OnPaint(nullptr);
    return;
  }
  SetBit(LUMCTL_VISIBLE, visible);
  if (!repaint) return;
  if (visible) {
    OnPaint(nullptr);
  } else if (m_pPostman) {
    mfc::CClientDC dc(m_pWnd);
    m_pPostman->PaintBackground(dc, &m_rect, &m_rect);
  }
}

bool CLumCtl::IfOnRegion(int x, int y) const {
  return x >= m_rect.left && x <= m_rect.right && y >= m_rect.top && y <= m_rect.bottom;
}

void CLumCtl::SendEvent(ce::UINT code) {
  if (m_pPostman) m_pPostman->OnControlEvent(this, code);
}

void CLumCtl::MessageIn(ce::UINT message, ce::UINT, ce::LPARAM lParam) {
  if (!GetState(LUMCTL_VISIBLE) || GetState(LUMCTL_NOINPUT)) return;
  // The words are unsigned: a coordinate of -1 arrives as 65535 and so lies beyond the right or
  // bottom edge.
  const int x = ce::LOWORD(static_cast<uintptr_t>(lParam));
  const int y = ce::HIWORD(static_cast<uintptr_t>(lParam));
  const bool inside = IfOnRegion(x, y);
  if (GetState(LUMCTL_DISABLED)) {
    if (message == ce::WM_LBUTTONDOWN && inside) LumGuiPlaySound(u"Click_NG.wav");
    return;
  }
  const int rx = x - m_rect.left, ry = y - m_rect.top;
  if (message == ce::WM_MOUSEMOVE) {
    if (inside) {
      // m_press is set before each hook runs, so that a repaint from the hook already picks the
      // matching text colour.
      m_press = PRESS_OVER;
      OnOver(rx, ry);
    } else if (m_press != PRESS_LEAVE) {
      // Leaving is reported once, on the first move outside; later moves find PRESS_LEAVE already
      // set.
      m_press = PRESS_LEAVE;
      OnLeave(rx, ry);
    }
  } else if (message == ce::WM_LBUTTONDOWN && inside) {
    m_press = PRESS_DOWN;
    OnDown(rx, ry);
  } else if (message == ce::WM_LBUTTONUP && inside) {
    m_press = PRESS_UP;
    OnUp(rx, ry);
  }
}

void CLumCtl::OnPaint(mfc::CDC* dc) {
  if (!GetState(LUMCTL_VISIBLE)) return;
  std::unique_ptr<mfc::CClientDC> client;
  if (dc == nullptr) {
    client = std::make_unique<mfc::CClientDC>(m_pWnd);
    dc = client.get();
  }
  const int width = m_rect.Width(), height = m_rect.Height();
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  mfc::CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(dc, width, height)) return;
  const ce::HGDIOBJ previous = memory.SelectObject(&bitmap);
  // The present content of dc goes in first, so pixels that neither background nor image covers
  // keep their look.
  memory.BitBlt(0, 0, width, height, dc, m_rect.left, m_rect.top, ce::SRCCOPY);
  mfc::CRect whole(0, 0, width, height);
  if (m_pPostman) m_pPostman->PaintBackground(memory, &whole, &m_rect);
  LumImageDraw(memory, m_nImage, true, nullptr, nullptr);
  // The broker's content comes before the text because a list box sets the row's disabled bit in
  // this call, and that bit picks the text colour.
  if (m_pPostman) m_pPostman->PaintCtlContent(&memory, &whole, this);
  if (!GetState(LUMCTL_TEXTHIDDEN)) DrawTextW(&memory);
  dc->BitBlt(m_rect.left, m_rect.top, width, height, &memory, 0, 0, ce::SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, and this one is destroyed
  // before memory is.
  memory.SelectObject(previous);
}

mfc::CRect CLumCtl::TextRectFor(mfc::CDC* dc, const mfc::CString& text) const {
  mfc::CRect rect = m_textRect;
  if (m_bBottom) {
    const mfc::CSize extent = dc->GetTextExtent(text);
    // Text that fits on one line in a rectangle more than twice its height moves to the lower
    // half: from 0 to 60 with text 20 high, top becomes 30; with a bottom of 40 it stays 0.
    if (extent.cx < rect.Width() && rect.Height() > 2 * extent.cy) rect.top = (rect.top + rect.bottom) >> 1;
  }
  return rect;
}

void CLumCtl::DrawTextW(mfc::CDC* dc) {
  if (m_nTextId != -1) {
    const char16_t* text = LumGetText(m_nTextId, -1);
    m_strText = text ? text : u"";
  }
  mfc::CString shown = m_strText;
  // DrawText takes a single ampersand as a prefix mark, so R&D is drawn from R&&D. Measuring uses
  // m_strText instead, since GetTextExtent would count both signs.
  shown.Replace(u"&", u"&&");
  if (m_strText.IsEmpty()) return;
  const ce::HFONT font = ce::CreateFont(m_font.m_nSize, 0, 0, 0, m_font.m_nWeight, m_font.m_bItalic, 0, 0, 1, 0, 0,
                                        ce::CLEARTYPE_QUALITY, 0, m_font.m_strFace);
  const ce::HGDIOBJ previous = dc->SelectObject(font);
  dc->SetBkMode(ce::TRANSPARENT);
  // The outline goes down first and the text then covers its middle. The font must be selected by
  // now because TextRectFor measures with it.
  if (m_font.m_bEdge) DrawOutLineText(dc, shown);
  if (GetState(LUMCTL_DISABLED)) {
    dc->SetTextColor(m_font.m_crDisable);
  } else if (m_press == PRESS_DOWN) {
    dc->SetTextColor(m_font.m_crDown);
  } else {
    dc->SetTextColor(m_font.m_crText);
  }
  mfc::CRect rect = TextRectFor(dc, m_strText);
  dc->DrawText(shown, rect, m_nAlign);
  dc->SelectObject(previous);
  ce::DeleteObject(font);
}

void CLumCtl::DrawOutLineText(mfc::CDC* dc, const mfc::CString& text) {
  dc->SetTextColor(GetState(LUMCTL_DISABLED) ? m_font.m_crDisableEdge : m_font.m_crEdge);
  const mfc::CRect base = TextRectFor(dc, m_strText);
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      mfc::CRect rect = base;
      rect.OffsetRect(dx, dy);
      dc->DrawText(text, rect, m_nAlign);
    }
  }
}
