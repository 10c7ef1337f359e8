/*
 * Runs a dialog whose look comes from a skin file. LoadSkin parses the file, loads the background
 * and icon, then has CreateSkinControls make, set up and place the controls; each set-up looks its
 * node up by name, and a control without one is hidden. WindowProc sends language and power
 * messages to the host and shell answers to the indicator buttons, and leaves the rest to the base
 * dialog. A skin with a Bluetooth button also starts a polling timer, which DestroyWindow stops.
 */
#include "media/kinolet/skin/dialog_skin.h"

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/screens/storage_card_path.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {
namespace {

constexpr int32_t kParamWmLang = 2200;
constexpr int32_t kParamWmPowerOn = 2201;
constexpr int32_t kParamWmPowerOff = 2202;
constexpr int32_t kButtonFrames = 4;

// The handle alone is not enough, as it may outlive its window.
bool HasWindow(const mfc::CWnd& w) { return w.m_hWnd && ce::IsWindow(w.m_hWnd); }

}  // namespace

CDialogSkin::CDialogSkin(ce::UINT templateId, mfc::CWnd* parent) : mfc::CDialog(templateId, parent) {
  CRegMng& reg = TheRegMng();
  // The message numbers are read once here, so a later registry change affects only dialogs
  // constructed after it.
  wmLang_ = static_cast<ce::UINT>(reg.GetIntValue(kParamWmLang, 0));
  wmPowerOn_ = static_cast<ce::UINT>(reg.GetIntValue(kParamWmPowerOn, 0));
  wmPowerOff_ = static_cast<ce::UINT>(reg.GetIntValue(kParamWmPowerOff, 0));
  const char16_t* card = reg.GetSDCardName();
  storageFolder_ = StorageCardFolderText(card != nullptr ? card : u"");
}

CDialogSkin::~CDialogSkin() {
  if (memoryDc_) ce::DeleteDC(memoryDc_);
  if (font_) ce::DeleteObject(font_);
}

bool CDialogSkin::IsOnStorageCard(const std::u16string& path) const {
  // The qualifier is needed: without it, the name would resolve to this member instead of the free
  // function.
  return kinolet::IsOnStorageCard(storageFolder_, path);
}

bool CDialogSkin::LoadSkin(const std::u16string& fileName, bool redraw) {
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  // On failure the method stops before it touches the pictures or the controls.
  if (!skin_.Load((dir + fileName).c_str())) return false;
  if (const SkinNode* bg = skin_.FindNode(u"ImageBG")) {
    // The dialog takes the size of the background picture and keeps its position. If the picture
    // does not load, the size stays as it was.
    if (background_.Load((dir + bg->imageFile).c_str(), -1, 1) && background_.GetFrameBitmap(0)) {
      SetWindowPos(ce::HWND{}, 0, 0, background_.GetFrameWidth(), background_.GetHeight(),
                   ce::SWP_NOMOVE | ce::SWP_NOZORDER);
    }
  }
  if (const SkinNode* icon = skin_.FindNode(u"ImageIcon")) icon_.Load((dir + icon->imageFile).c_str(), -1, 1);
  // Must follow the background load, because transparent texts and the power indicator are handed
  // the background bitmap during their set-up.
  CreateSkinControls();
  if (redraw) Invalidate(ce::TRUE);
  background_.FreeFrameBuffers();
  icon_.FreeFrameBuffers();
  return true;
}

bool CDialogSkin::AttachControls() {
  auto attach = [this](mfc::CWnd& control, ce::UINT id, auto subclass) {
    // Subclasses only a control that has no live window yet and whose id exists in the dialog. A
    // template may therefore leave out any of these controls, and a repeated call skips those
    // already attached.
    if (!HasWindow(control) && GetDlgItemHandle(static_cast<int>(id))) subclass(control, id);
  };
  attach(buttonClose_, kButtonClose, [this](mfc::CWnd&, ce::UINT id) { buttonClose_.Subclass(id, this); });
  attach(buttonHelp_, kButtonHelp, [this](mfc::CWnd&, ce::UINT id) { buttonHelp_.Subclass(id, this); });
  attach(buttonSetting_, kButtonSetting, [this](mfc::CWnd&, ce::UINT id) { buttonSetting_.Subclass(id, this); });
  attach(staticTitle_, kStaticTitle, [this](mfc::CWnd&, ce::UINT id) { staticTitle_.Subclass(id, this); });
  attach(staticPower_, kStaticPower, [this](mfc::CWnd&, ce::UINT id) { staticPower_.Subclass(id, this); });
  attach(buttonKsMedia_, kButtonKsMedia, [this](mfc::CWnd&, ce::UINT id) { buttonKsMedia_.Subclass(id, this); });
  return true;
}

bool CDialogSkin::CreateSkinControls() {
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  // A placeholder size. Text statics get their real size from PlaceControl, while buttons are set
  // up with size false, so PlaceControl only moves them.
  const ce::RECT tiny{0, 0, 1, 1};
  for (const SkinControlSlot* slot : list_.AddNodes(skin_)) {
    if (slot->nodeType == 0) {
      auto button = std::make_unique<CSkinImageButton>();
      if (button->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_TABSTOP, tiny, this,
                         static_cast<ce::UINT>(slot->controlId))) {
        // Stored only if the window was created; otherwise the object is destroyed here and the
        // next loop skips its slot.
        made_[slot->name] = std::move(button);
      }
    } else {
      auto text = std::make_unique<CSkinTextStatic>();
      if (text->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, static_cast<ce::UINT>(slot->controlId))) {
        made_[slot->name] = std::move(text);
      }
    }
  }
  // Goes through every slot in list_, not just those handled above, so a control kept from an
  // earlier LoadSkin also takes the new skin's picture, font and place.
  for (const SkinControlSlot& slot : list_.Slots()) {
    const auto it = made_.find(slot.name);
    if (it == made_.end()) continue;
    // The casts rely on the creation rule above: nodeType 0 made a CSkinImageButton, and any other
    // value a CSkinTextStatic.
    if (slot.nodeType == 0) SetupButton(slot.name, static_cast<CSkinImageButton&>(*it->second), dir, false);
    if (slot.nodeType == 1) SetupTextStatic(slot.name, static_cast<CSkinTextStatic&>(*it->second), dir, true);
  }
  if (HasWindow(buttonClose_)) SetupButton(u"ButtonClose", buttonClose_, dir, false);
  if (HasWindow(buttonHelp_)) SetupButton(u"ButtonHelp", buttonHelp_, dir, false);
  if (HasWindow(buttonSetting_)) SetupButton(u"ButtonSetting", buttonSetting_, dir, false);
  if (HasWindow(buttonKsMedia_)) SetupButton(u"ButtonKsMedia", buttonKsMedia_, dir, false);
  if (HasWindow(staticTitle_)) SetupTextStatic(u"StaticTitle", staticTitle_, dir, true);
  if (HasWindow(staticPower_)) {
    if (const SkinNode* node = skin_.FindNode(u"StaticPower")) {
      staticPower_.Setup((dir + node->imageFile).c_str(), node->keyColor, node->width);
      staticPower_.SetBackground(GetBackgroundBitmap());
      PlaceControl(u"StaticPower", staticPower_, false);
    } else {
      staticPower_.ShowWindow(ce::SW_HIDE);
    }
  }
  // LoadSkin can run again on the same window; the flag keeps a second run from registering again
  // or restarting the timer.
  if (list_.Find(u"ButtonBluetooth") != nullptr && !shellLinked_) {
    shellLinked_ = true;
    RegisterShellMessages(messages_);
    RegisterWithShell(messages_, m_hWnd);
    SetTimer(kShellTimer, kShellPollMs);
  }
  return true;
}

bool CDialogSkin::SetupButton(const std::u16string& name, CSkinImageButton& button, const std::u16string& dir,
                              bool size) {
  const SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) {
    button.ShowWindow(ce::SW_HIDE);
    return false;
  }
  button.LoadImage((dir + node->imageFile).c_str(), node->region != 0, node->keyColor, kButtonFrames);
  button.ShowWindow(node->showWindow != 0 ? ce::SW_SHOW : ce::SW_HIDE);
  // The text colour is passed along with the font, so a node without a font name leaves both as
  // they were.
  if (!node->fontName.empty()) {
    button.SetFont(node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0, node->textColor);
  }
  button.SetToolTipText(node->toolTipText);
  button.SetToolTipTextID(node->toolTipTextId);
  PlaceControl(name, button, size);
  return true;
}

bool CDialogSkin::SetupImageStatic(const std::u16string& name, CSkinImageStatic& picture, const std::u16string& dir,
                                   bool size) {
  const SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) {
    picture.ShowWindow(ce::SW_HIDE);
    return false;
  }
  picture.LoadImage((dir + node->imageFile).c_str(), node->region != 0, node->keyColor);
  picture.ShowWindow(node->showWindow != 0 ? ce::SW_SHOW : ce::SW_HIDE);
  // The weight acts as a switch here: any nonzero value gives bold and 0 gives normal, whereas the
  // button and text set-ups pass the number through.
  if (!node->fontName.empty()) {
    picture.SetFont(node->fontName.c_str(), node->fontSize, node->fontWeight != 0 ? ce::FW_BOLD : ce::FW_NORMAL,
                    node->italic != 0, node->textColor);
  }
  PlaceControl(name, picture, size);
  return true;
}

bool CDialogSkin::SetupTextStatic(const std::u16string& name, CSkinTextStatic& text, const std::u16string& dir,
                                  bool size) {
  // Not const, because the picture's size is written into the node below. PlaceControl finds the
  // same node by name and uses it when size is true: a 120 by 20 picture gives a 120 by 20 static,
  // whatever the skin file said.
  SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) {
    text.ShowWindow(ce::SW_HIDE);
    return false;
  }
  if (!node->imageFile.empty() && text.SetBackgroundImage((dir + node->imageFile).c_str(), true, 0xFF00FF)) {
    // The picture gives the static its size.
    CSkinImage probe;
    if (probe.Load((dir + node->imageFile).c_str(), -1, 1)) {
      node->width = probe.GetFrameWidth();
      node->height = probe.GetHeight();
    }
  }
  text.SetTextColor(node->textColor, true);
  text.SetBkColor(node->bkColor, true);
  text.SetAlignment(node->textPos);
  // Comes after the colours are set and needs the background already loaded, since the bitmap is
  // passed in here.
  if (node->transparent > 0) text.SetTransparent(true, GetBackgroundBitmap());
  text.SetAutoScroll(node->autoScroll != 0);
  if (!node->fontName.empty())
    text.SetFont(node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0);
  if (node->textId > 0) text.SetTextID(node->textId);
  text.ShowWindow(node->showWindow != 0 ? ce::SW_SHOW : ce::SW_HIDE);
  PlaceControl(name, text, size);
  return true;
}

bool CDialogSkin::SetupSlider(const std::u16string& name, CWndSlider& slider, const std::u16string& dir) {
  const SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) {
    // The slider may not have a window yet, so this is checked before hiding it. Unlike the button
    // and static set-ups, a missing node still returns true.
    if (HasWindow(slider)) slider.ShowWindow(ce::SW_HIDE);
    return true;
  }
  slider.SetBarImage((dir + node->imageFile).c_str(), true, 0xFF00FF);
  slider.SetThumbImage((dir + node->thumbFile).c_str(), true, 0xFF00FF);
  slider.SetBackdrop(GetBackgroundBitmap());
  PlaceControl(name, slider, false);
  return true;
}

// Follows the same steps as the CWndSlider overload, with the node's imageFile used as the channel
// picture.
bool CDialogSkin::SetupSlider(const std::u16string& name, CImageSliderCtrl& slider, const std::u16string& dir) {
  const SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) {
    if (HasWindow(slider)) slider.ShowWindow(ce::SW_HIDE);
    return true;
  }
  slider.SetChannelImage((dir + node->imageFile).c_str(), true, 0xFF00FF);
  slider.SetThumbImage((dir + node->thumbFile).c_str(), true, 0xFF00FF);
  slider.SetBackdrop(GetBackgroundBitmap());
  PlaceControl(name, slider, false);
  return true;
}

bool CDialogSkin::PlaceControl(const std::u16string& name, mfc::CWnd& control, bool size) {
  const SkinNode* node = skin_.FindNode(name);
  if (node == nullptr) return false;
  // With size false, SWP_NOSIZE makes the call ignore the node's width and height, so only x and y
  // take effect.
  control.SetWindowPos(ce::HWND{}, node->x, node->y, node->width, node->height,
                       ce::SWP_NOZORDER | (size ? 0u : ce::SWP_NOSIZE));
  return true;
}

bool CDialogSkin::SetDialogFont(const char16_t* face, int32_t size, int32_t weight, bool italic) {
  if (font_) ce::DeleteObject(font_);
  // Cleared so that the deleted handle is not left in the member while the new font is made.
  font_ = ce::HFONT{};
  // The last argument lets the settings file's DefaultFontName replace face; the one before it is
  // the character set used unless the file has DefaultFontCharSet.
  CreateSkinFont(font_, face, size, weight, italic, 1, 1);
  return true;
}

// Finds only controls made from skin slots. The fixed members, such as buttonClose_, are not in
// made_ and give null.
mfc::CWnd* CDialogSkin::FindControl(const std::u16string& name) const {
  const auto it = made_.find(name);
  return it == made_.end() ? nullptr : it->second.get();
}

int32_t CDialogSkin::FindControlId(const std::u16string& name) const {
  const SkinControlSlot* slot = list_.Find(name);
  // 0 means that the skin list has no such name.
  return slot == nullptr ? 0 : slot->controlId;
}

bool CDialogSkin::EnableIndicator(const std::u16string& name, bool enable) {
  const SkinControlSlot* slot = list_.Find(name);
  mfc::CWnd* control = FindControl(name);
  // The nodeType test must come before the cast below, because only type 0 slots hold a button.
  if (slot == nullptr || slot->nodeType != 0 || control == nullptr) return false;
  auto* button = static_cast<CSkinImageButton*>(control);
  // The button counts as enabled only if both its window and its own flag say so. SetEnabled is
  // called only on a difference, so repeated answers with the same state do not touch the button.
  const bool enabled = ce::IsWindowEnabled(button->m_hWnd) != ce::FALSE && button->IsEnabledFlag();
  if (enabled != enable) button->SetEnabled(enable);
  return true;
}

bool CDialogSkin::SetBluetoothState(int32_t state) {
  // Any other state leaves the button as it is and reports only whether it exists.
  if (state != 0 && state != 1) return FindControl(u"ButtonBluetooth") != nullptr;
  // State 0 enables this button and state 1 disables it, the reverse of SetFmState.
  return EnableIndicator(u"ButtonBluetooth", state == 0);
}

bool CDialogSkin::SetFmState(int32_t state) {
  if (state != 0 && state != 1) return FindControl(u"ButtonFM") != nullptr;
  return EnableIndicator(u"ButtonFM", state == 1);
}

ce::BOOL CDialogSkin::DestroyWindow() {
  // Done before the base call because unregistering and stopping the timer need a live window.
  // Clearing the flag lets a window created later register again.
  if (shellLinked_ && m_hWnd) {
    UnregisterFromShell(messages_, m_hWnd);
    KillTimer(kShellTimer);
    shellLinked_ = false;
  }
  return mfc::CDialog::DestroyWindow();
}

ce::BOOL CDialogSkin::PreTranslateMessage(ce::MSG* msg) {
  // Swallows Enter, which the dialog would otherwise turn into a press of its default button. TRUE
  // tells the framework that the message needs no further dispatch.
  if (msg->message == ce::WM_KEYDOWN && msg->wParam == static_cast<ce::WPARAM>(ce::VK_RETURN)) return ce::TRUE;
  return mfc::CDialog::PreTranslateMessage(msg);
}

ce::LRESULT CDialogSkin::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // The configured numbers are 0 when not set: then WM_NULL is what reaches the application.
  if (msg == wmLang_ || msg == wmPowerOn_ || msg == wmPowerOff_) {
    // The message is consumed even without a host. When numbers coincide, the order of the tests
    // decides: if all three are 0, WM_NULL goes to UpdateLanguage.
    if (host_ != nullptr) {
      if (msg == wmLang_) {
        host_->UpdateLanguage(this, wParam);
      } else if (msg == wmPowerOn_) {
        host_->OnPowerOn(this, wParam);
      } else {
        host_->OnPowerOff(this, wParam);
      }
    }
    return 0;
  }
  PlayerMessage which{};
  int32_t state = 0;
  // Shell answers are looked for only while linked; once recognised, they do not reach the base
  // dialog.
  if (shellLinked_ && ReadShellAnswer(messages_, msg, wParam, which, state)) {
    if (which == kMsgGetBtStatus) SetBluetoothState(state);
    if (which == kMsgGetFmStatus) SetFmState(state);
    return 0;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

ce::BOOL CDialogSkin::OnEraseBkgnd(mfc::CDC* dc) {
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HBITMAP bg = GetBackgroundBitmap();
  if (!bg) {
    dc->FillSolidRect(&rc, 0x000000);  // no background picture: black
    // TRUE reports the background as erased, so the system does not paint its own brush over it.
    return ce::TRUE;
  }
  // Created on the first erase that has a picture, then reused until the destructor deletes it.
  if (!memoryDc_) memoryDc_ = ce::CreateCompatibleDC(dc->GetSafeHdc());
  // Keeps the DC's original bitmap. The result of selecting the icon below is ignored, because by
  // then it would be the background.
  ce::HGDIOBJ old = ce::SelectObject(memoryDc_, bg);
  ce::BitBlt(dc->GetSafeHdc(), 0, 0, rc.right, rc.bottom, memoryDc_, 0, 0, ce::SRCCOPY);
  if (const ce::HBITMAP icon = icon_.GetFrameBitmap(0)) {
    ce::SelectObject(memoryDc_, icon);
    // Drawn after the background, so the icon covers its top left corner.
    ce::BitBlt(dc->GetSafeHdc(), 0, 0, icon_.GetFrameWidth(), icon_.GetHeight(), memoryDc_, 0, 0, ce::SRCCOPY);
  }
  // Puts the original bitmap back so neither picture stays selected. GDI cannot delete a bitmap
  // that is selected into a DC, nor select one into two DCs at once.
  ce::SelectObject(memoryDc_, old);
  return ce::TRUE;
}

void CDialogSkin::OnTimer(ce::UINT_PTR id) {
  // Only asks for the states; WindowProc applies the answers when they arrive as messages.
  if (id == kShellTimer) {
    QueryShellBluetooth(messages_);
    QueryShellFm(messages_);
  }
  mfc::CDialog::OnTimer(id);
}

void CDialogSkin::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  if (movable_) {
    if (IsChildStyle()) {
      CDragMover::Start(m_hWnd);
    } else {
      // Capture makes the button release arrive here even when the pointer has left the window.
      ce::SetCapture(m_hWnd);
      dragging_ = true;
      dragStart_ = point;
    }
  }
  mfc::CDialog::OnLButtonDown(flags, point);
}

void CDialogSkin::OnLButtonUp(ce::UINT flags, mfc::CPoint point) {
  if (movable_ && IsChildStyle()) {
    CDragMover::Finish(m_hWnd);
  } else if (movable_ && dragging_) {
    ce::RECT rc{};
    GetWindowRect(&rc);
    // The window moves once, on release, by the distance between press and release: from (10, 10)
    // to (40, 25) is 30 right and 15 down. Both points are client coordinates, which can be
    // compared because the window has stayed still during the drag.
    MoveWindow(rc.left + point.x - dragStart_.x, rc.top + point.y - dragStart_.y, rc.right - rc.left,
               rc.bottom - rc.top, ce::TRUE);
    dragStart_ = point;
    dragging_ = false;
    ce::ReleaseCapture();
    ce::SetFocus(m_hWnd);
  }
  mfc::CDialog::OnLButtonUp(flags, point);
}

bool CDialogSkin::IsChildStyle() const {
  // Read from the window at each call, so it reflects the current style.
  return (static_cast<ce::DWORD>(ce::GetWindowLong(m_hWnd, ce::GWL_STYLE)) & ce::WS_CHILD) != 0;
}

ce::BOOL CDialogSkin::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::UINT id = ce::LOWORD(wParam);
  if (id == kMenuExit) {
    // Sent as the close button's own command, so the menu item and the button share one handler.
    // It comes back through the window procedure with a different id, which ends the recursion.
    SendMessage(ce::WM_COMMAND, kButtonClose, 0);
    return ce::TRUE;
  }
  if (id == kMenuAbout) {
    SendMessage(ce::WM_COMMAND, kButtonHelp, 0);
    return ce::TRUE;
  }
  return mfc::CDialog::OnCommand(wParam, lParam);
}

}  // namespace kinolet
