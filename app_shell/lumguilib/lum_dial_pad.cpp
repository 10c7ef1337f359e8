/*
 * Builds a pad of buttons in four columns and passes their key presses on to the pad's own broker.
 * The pad is itself the broker of its keys: stylus messages go down to the keys, their events come
 * back to OnControlEvent, and the pad puts the character into its own text before it sends
 * key-down or key-up, so that the receiver can read it with GetText.
 */
#include "app_shell/lumguilib/lum_pads.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/pad_paint.h"
#include "ce/windows.h"

namespace {
constexpr char16_t kDialChars[] = u"123 456.789,*0#+";
constexpr int kBackSpaceKey = 3;
}  // namespace

bool CLumDialPad::Create(mfc::CWnd* window, CPostman* owner, ce::UINT id, int x, int y) {
  // The base call comes first because the keys need m_pWnd. The pad starts as an empty rectangle
  // at x, y; the keys are placed from that corner, and only then can ChangeCtlSize measure key 0.
  CLumCtl::Create(window, owner, id);
  m_rect.SetRect(x, y, x, y);
  m_nBkImg = owner ? owner->GetbackgroundImgIdx() : -1;
  GenerateKeyBtns();
  ArrangeKeyBtns();
  ChangeCtlSize();
  return true;
}

void CLumDialPad::GenerateKeyBtns() {
  for (int i = 0; i < kDialPadKeys; ++i) {
    m_keys[i].Create(m_pWnd, this, static_cast<ce::UINT>(i));
    m_keys[i].SetText(kDialChars[i], false);
  }
  m_keys[kBackSpaceKey].SetText(u"<-", false);
  m_keys[kBackSpaceKey].SetDisableText(true);
}

void CLumDialPad::ArrangeKeyBtns() {
  const CLumButton* key = LumLayoutTemplate<CLumButton>(u"BTN_DIAL_PAD_ITEM");
  if (key == nullptr) return;
  for (int i = 0; i < kDialPadKeys; ++i) {
    // The template replaces rectangle and state but leaves the text; key 6 then lands in column 2,
    // row 1.
    m_keys[i] = key;
    const int w = m_keys[i].m_rect.Width(), h = m_keys[i].m_rect.Height();
    m_keys[i].MoveTo(m_rect.left + w * (i % 4), m_rect.top + h * (i / 4));
  }
  if (const CLumButton* back = LumLayoutTemplate<CLumButton>(u"BTN_DIAL_PAD_BK_SPC")) {
    m_keys[kBackSpaceKey] = back;
    m_keys[kBackSpaceKey].MoveTo(m_rect.left + 3 * m_keys[0].m_rect.Width(), m_rect.top);
  }
}

void CLumDialPad::ChangeCtlSize() {
  m_rect.right = m_rect.left + 4 * m_keys[0].m_rect.Width();
  m_rect.bottom = m_rect.top + 4 * m_keys[0].m_rect.Height();
}

void CLumDialPad::OnControlEvent(CLumCtl* key, ce::UINT code) {
  // A stylus moving over a key counts as key-down, a click as key-up.
  if (code == LUMCTL_EVENT_CLICKED) HandleKeyUp(key->GetText());
  if (code == LUMCTL_EVENT_MOVEOVER) HandleKeyDown(key->GetText());
}

void CLumDialPad::HandleKeyDown(const mfc::CString& text) {
  if (text == u"<-") {
    SetText(kBackSpace, false);
  } else if (text.GetLength() == 1) {
    SetText(text, false);
  } else {
    return;
  }
  SendEvent(LUMCTL_EVENT_KEYDOWN);
}

void CLumDialPad::HandleKeyUp(const mfc::CString& text) {
  if (text == u"<-") {
    SetText(kBackSpace, false);
  } else {
    SetText(text, false);
  }
  SendEvent(LUMCTL_EVENT_KEYUP);
}

void CLumDialPad::SetVisible(bool visible, bool repaint) {
  SetBit(LUMCTL_VISIBLE, visible);
  for (CLumButton& key : m_keys) key.SetVisible(visible, repaint);
}

void CLumDialPad::MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) {
  if (message != ce::WM_MOUSEMOVE && message != ce::WM_LBUTTONDOWN && message != ce::WM_LBUTTONUP) return;
  int& skips = CurrentLumGuiInput().dialPadMoveSkips;
  // Each pending skip swallows one move; presses and releases pass without using one up.
  if (message == ce::WM_MOUSEMOVE && skips > 0) {
    --skips;
    return;
  }
  for (CLumButton& key : m_keys) key.MessageIn(message, wParam, lParam);
}

void CLumDialPad::OnPaint(mfc::CDC* dc) {
  if (!GetState(LUMCTL_VISIBLE)) return;
  // Taking the template in ArrangeKeyBtns overwrote the hidden-text bit that GenerateKeyBtns had
  // set.
  m_keys[kBackSpaceKey].SetDisableText(true);
  PaintPadKeys(*this, *this, dc, m_keys, kDialPadKeys);
}
