#include "app_shell/lumguilib/pad_paint.h"

#include <memory>

#include "ce/windows.h"

void PaintPadKeys(CLumCtl& pad, CPostman& broker, mfc::CDC* target, CLumButton* keys, int count) {
  // The pad paints under its keys with its owner's background as it is now: an owner may set
  // its background after it created the pad.
  if (pad.m_pPostman != nullptr && pad.m_pPostman != &broker) broker.m_nBkImg = pad.m_pPostman->GetbackgroundImgIdx();
  std::unique_ptr<mfc::CClientDC> client;
  if (target == nullptr) {
    client = std::make_unique<mfc::CClientDC>(pad.m_pWnd);
    target = client.get();
  }
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(target)) return;
  mfc::CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(target, ce::GetSystemMetrics(ce::SM_CXSCREEN),
                                     ce::GetSystemMetrics(ce::SM_CYSCREEN))) {
    return;
  }
  const ce::HGDIOBJ previous = memory.SelectObject(&bitmap);
  const mfc::CRect& r = pad.m_rect;
  memory.BitBlt(r.left, r.top, r.Width(), r.Height(), target, r.left, r.top, ce::SRCCOPY);
  broker.PaintBackground(memory, &r, &r);
  for (int i = 0; i < count; ++i) keys[i].OnPaint(&memory);
  target->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, r.left, r.top, ce::SRCCOPY);
  memory.SelectObject(previous);
}
