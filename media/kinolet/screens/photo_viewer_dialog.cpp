/*
 * Runs the photo plug-in from buttons, thumbnail taps and the plug-in's own window messages. The
 * state sits in selection_: a command changes it, ShowStrip copies it to the thumbnail windows,
 * and a short one-shot timer then opens the current photo. Decode start and decode done set and
 * clear the busy flag, which opening, zoom, rotation and the slide show wait on before they call
 * the plug-in. Decode done also starts the label timer, so name, size and zoom buttons are renewed
 * after the picture has been decoded.
 */
#include "media/kinolet/screens/photo_viewer_dialog.h"

#include <algorithm>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/status_message.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

struct ButtonNode {
  const char16_t* node;
  ce::UINT id;
};
// The position in this table is also the index in buttons_, and kZoomIn and kZoomOut rely on it.
// OnCommand switches on the same ids as plain numbers, so a change here must be made there too.
constexpr ButtonNode kButtons[8] = {{u"ButtonOpen", 1031},    {u"ButtonSliderShow", 1051}, {u"ButtonZoomIn", 1052},
                                    {u"ButtonZoomOut", 1053}, {u"ButtonRotate90", 1054},   {u"ButtonRotate270", 1055},
                                    {u"ButtonPrev", 1036},    {u"ButtonNext", 1035}};
constexpr int32_t kMaxStripSlots = 64;
constexpr size_t kZoomIn = 2;
constexpr size_t kZoomOut = 3;
constexpr ce::UINT kStaticFile = 1104;
constexpr ce::UINT kStaticSize = 1108;

std::u16string SkinPath(const std::u16string& file) { return CAppPath::GetSkinDir() + u"\\" + file; }

}  // namespace

CDialogPhotoViewer::CDialogPhotoViewer(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) {}

// DestroyWindow removes the listener as well; this covers an object deleted without that call,
// which would otherwise leave a dangling pointer with the status messages.
CDialogPhotoViewer::~CDialogPhotoViewer() { TheStatusMessage().RemoveListener(this); }

ce::BOOL CDialogPhotoViewer::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  SetWindowText(kPlayerWindowTitle);
  AttachControls();
  LoadSkin(u"SkinPV.txt", false);
  TheStatusMessage().AddListener(this);
  // One-shot, since OnTimer kills it: the labels are first filled once messages are being handled.
  SetTimer(kLabelTimer, 10);
  return ce::TRUE;
}

// May run again for another skin: buttons, texts and the plug-in object are kept when they exist
// and only set up anew, while the strip is always rebuilt. A control whose node is missing from
// the skin is not created, which is why other methods test m_hWnd before using one.
bool CDialogPhotoViewer::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  for (size_t i = 0; i < 8; ++i) {
    if (Skin().FindNode(kButtons[i].node) == nullptr) continue;
    if (!buttons_[i].m_hWnd) buttons_[i].Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kButtons[i].id);
    SetupButton(kButtons[i].node, buttons_[i], dir, false);
  }
  if (Skin().FindNode(u"StaticFile") != nullptr) {
    if (!staticFile_.m_hWnd) staticFile_.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kStaticFile);
    SetupTextStatic(u"StaticFile", staticFile_, dir, true);
  }
  if (Skin().FindNode(u"StaticSize") != nullptr) {
    if (!staticSize_.m_hWnd) staticSize_.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kStaticSize);
    SetupTextStatic(u"StaticSize", staticSize_, dir, true);
  }
  if (!plugin_) plugin_ = std::make_unique<CPhotoPlugin>();
  if (const SkinNode* view = Skin().FindNode(u"WndPhotoView")) {
    plugin_->CreateView(m_hWnd, view->x, view->y, view->width, view->height, view->keyColor);
    plugin_->SetEffect(CRegMng().GetIntValue(2021, 1));
  }
  const SkinNode* panel = Skin().FindNode(u"WndPhotoPanel");
  const SkinNode* item = Skin().FindNode(u"WndPhotoItem");
  // The old thumbnail windows go before defaultThumb_ is loaded again, because each holds a
  // pointer to it.
  strip_.clear();
  // In the WndPhotoItem node x is the number of thumbnails, not a position, so zero or less means
  // no strip.
  if (panel != nullptr && item != nullptr && item->x > 0) {
    defaultThumb_.Load(SkinPath(item->imageFile).c_str(), 0, 1);
    const int32_t count = std::min(item->x, kMaxStripSlots);  // the skin's number, bounded
    for (int32_t i = 0; i < count; ++i) {
      auto window = std::make_unique<CWndPhotoItem>(this, &defaultThumb_);
      // The panel is split evenly in whole pixels: 400 wide with 5 thumbnails puts them 80 apart,
      // whatever the width of the item itself.
      const int32_t x = panel->x + i * (panel->width / count);
      window->Create(ce::RECT{x, panel->y, x + item->width, panel->y + item->height}, this);
      strip_.push_back(std::move(window));
    }
  }
  // The slot count must be known before ShowStrip, which asks selection_ for the photo of each
  // window. A photo list set earlier survives and shows the current photo's page.
  selection_.SetStripSlots(StripCount());
  ShowStrip();
  fileText_.clear();
  sizeText_.clear();
  if (staticFile_.m_hWnd) staticFile_.SetText(u"");
  if (staticSize_.m_hWnd) staticSize_.SetText(u"");
  return true;
}

bool CDialogPhotoViewer::SetPhotoList(const CMediaList* list, const CMediaItem* item, bool all) {
  const bool taken = selection_.SetPhotoList(list, item, all);
  // Also run when no photo was taken: the selection is then empty and the old thumbnails must
  // disappear.
  ShowStrip();
  return taken;
}

void CDialogPhotoViewer::ShowStrip() {
  for (int32_t k = 0; k < StripCount(); ++k) {
    strip_[static_cast<size_t>(k)]->SetMediaItem(selection_.SlotPhoto(k));
    strip_[static_cast<size_t>(k)]->SetSelected(k == selection_.SelectedSlot());
  }
}

// Blocks the caller until the busy flag is clear. The flag is cleared by WindowProc when the
// dispatched decode-done message arrives, or here when the time is up. Other messages stay in the
// queue, so no second command can start in the middle of the wait.
void CDialogPhotoViewer::WaitUntilIdle() {
  const ce::DWORD start = ce::GetTickCount();
  while (selection_.IsBusy()) {
    ce::MSG msg{};
    // The first look leaves the message in the queue; it is taken out only when it turns out to be
    // decode done.
    if (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_NOREMOVE) && msg.message == kDecodeDone) {
      ce::PeekMessage(&msg, msg.hwnd, kDecodeDone, kDecodeDone, ce::PM_REMOVE);
      ce::TranslateMessage(&msg);
      ce::DispatchMessage(&msg);
      continue;
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    if (ce::GetTickCount() - start >= kIdleWaitMs) {
      selection_.SetBusy(false);  // a plug-in that never answers does not freeze the screen
      break;
    }
    ce::Sleep(10);
  }
}

void CDialogPhotoViewer::OpenCurrent() {
  const CMediaItem* photo = selection_.Current();
  if (photo == nullptr) return;
  WaitUntilIdle();
  // A missing plug-in counts as a failed open, so the user gets the same text as for a damaged
  // photo.
  const int32_t result = plugin_ ? plugin_->OpenFile(photo->GetPath().c_str()) : -1;
  if (result != 0) TheStatusMessage().Post(TheLanguageText().GetText(kDamagedPhotoText));
}

void CDialogPhotoViewer::ShowLabels() {
  const CMediaItem* photo = selection_.Current();
  fileText_ = photo != nullptr ? photo->GetName() : std::u16string();
  int32_t width = 0;
  int32_t height = 0;
  // Without a plug-in both numbers stay 0 and the label reads "0 X 0".
  if (plugin_) plugin_->GetPhotoSize(&width, &height);
  sizeText_ = CSimpleStr().Format(u"%d X %d", width, height).str();
  if (staticFile_.m_hWnd) staticFile_.SetText(fileText_);
  if (staticSize_.m_hWnd) staticSize_.SetText(sizeText_);
  EnableZoomButtons();
}

void CDialogPhotoViewer::EnableZoomButtons() {
  const bool in = plugin_ && plugin_->CanZoomIn();
  const bool out = plugin_ && plugin_->CanZoomOut();
  if (buttons_[kZoomIn].m_hWnd) buttons_[kZoomIn].EnableWindow(in ? ce::TRUE : ce::FALSE);
  if (buttons_[kZoomOut].m_hWnd) buttons_[kZoomOut].EnableWindow(out ? ce::TRUE : ce::FALSE);
}

void CDialogPhotoViewer::StartSlideShow() {
  if (!plugin_) return;
  // The stored number is multiplied by 1000 for the plug-in: 4 becomes 4000.
  plugin_->SetSliderTime(CRegMng().GetIntValue(2020, 4) * 1000);
  // Every path whole: the plug-in reads each up to its terminator.
  const std::vector<std::u16string> paths = selection_.SlideShowPaths();
  std::vector<const char16_t*> pointers;
  pointers.reserve(paths.size());
  // The pointers lead into the strings of paths, so that vector must stay unchanged until
  // SliderShow has returned.
  for (const std::u16string& p : paths) pointers.push_back(p.c_str());
  plugin_->SliderShow(pointers.data(), static_cast<int32_t>(pointers.size()), selection_.CurrentIndex());
}

void CDialogPhotoViewer::Rotate(int32_t angle) {
  if (plugin_) plugin_->Rotate(angle);
}

ce::BOOL CDialogPhotoViewer::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::UINT id = ce::LOWORD(wParam);
  switch (id) {
    case kButtonClose:
      WaitUntilIdle();
      if (host_) host_->ClosePhotoScreen(this);
      return ce::TRUE;
    case kButtonHelp:
      if (host_) host_->RunAbout();
      return ce::TRUE;
    case kButtonSetting:
      if (host_) host_->RunSettings(3);
      // Read again after the settings call, so that a changed effect applies at once.
      if (plugin_) plugin_->SetEffect(CRegMng().GetIntValue(2021, 1));
      return ce::TRUE;
    case 1031:
      WaitUntilIdle();
      if (host_) host_->OpenExplorerFrom(this);
      return ce::TRUE;
    case 1051:
      WaitUntilIdle();
      StartSlideShow();
      return ce::TRUE;
    case 1052:
    case 1053:
      WaitUntilIdle();
      if (plugin_) {
        // The flag is true for zoom in (1052) and false for zoom out (1053). The buttons are
        // renewed afterwards because a step may reach a limit.
        plugin_->Zoom(id == 1052);
        EnableZoomButtons();
      }
      return ce::TRUE;
    case 1054:
      WaitUntilIdle();
      Rotate(selection_.Rotate90());
      return ce::TRUE;
    case 1055:
      WaitUntilIdle();
      Rotate(selection_.Rotate270());
      return ce::TRUE;
    case 1035:
    case 1036:
      if (!selection_.HasList()) return ce::TRUE;
      if (id == 1035) {
        selection_.Next();
      } else {
        selection_.Previous();
      }
      ShowStrip();
      // No wait is needed here, as OpenCurrent waits itself. Setting a timer that is still running
      // restarts it, so quick taps move the strip each time but open only the photo reached last.
      SetTimer(kOpenTimer, 10);
      return ce::TRUE;
    default:
      return CDialogSkin::OnCommand(wParam, lParam);
  }
}

void CDialogPhotoViewer::OnTimer(ce::UINT_PTR id) {
  if (id == kOpenTimer) {
    // Windows timers repeat, so each is killed before its work is done once.
    KillTimer(id);
    OpenCurrent();
    return;
  }
  if (id == kLabelTimer) {
    KillTimer(id);
    ShowLabels();
    return;
  }
  CDialogSkin::OnTimer(id);
}

ce::LRESULT CDialogPhotoViewer::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case kDecodeStart:
      selection_.SetBusy(true);
      return 0;
    case kNotice:
      return 0;
    case kDecodeDone:
      selection_.SetBusy(false);
      SetTimer(kLabelTimer, 10);
      return 0;
    case kSlideChanged: {
      const auto* path = reinterpret_cast<const char16_t*>(wParam);
      // The plug-in passes the path's address in wParam. A path outside the selection changes
      // nothing and opens nothing.
      if (path != nullptr && selection_.SlideChanged(path)) {
        ShowStrip();
        SetTimer(kOpenTimer, 10);
      }
      return 0;
    }
    case CWndPhotoItem::kItemClick:
    case CWndPhotoItem::kItemDoubleClick: {
      for (int32_t k = 0; k < StripCount(); ++k) {
        // wParam is only compared, never followed, so a value that is no longer a strip window
        // simply finds no match.
        if (reinterpret_cast<ce::WPARAM>(strip_[static_cast<size_t>(k)].get()) != wParam) continue;
        if (selection_.TapSlot(k)) {
          ShowStrip();
          SetTimer(kOpenTimer, 10);
        }
      }
      return 0;
    }
    case ce::WM_CLOSE:
      if (host_) host_->ClosePhotoScreen(this);
      return 0;
    default:
      return CDialogSkin::WindowProc(msg, wParam, lParam);
  }
}

// Empties the selection first, so that ShowStrip then sets a null item in each thumbnail window
// and none keeps a pointer to a removed photo.
int32_t CDialogPhotoViewer::OnStorageRemoved() {
  selection_.Clear();
  ShowStrip();
  return 1;
}

int32_t CDialogPhotoViewer::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (staticTitle_.m_hWnd) staticTitle_.SetText(TheLanguageText().GetText(2003));
  return 1;
}

int32_t CDialogPhotoViewer::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  if (code != kNotifyStatusText) return CListener::OnNotify(code, sender, value);
  // Only the screen in front shows the text, so several listening screens do not each open a box.
  // The local copy keeps the text unchanged while the box is open.
  if (m_hWnd && ce::GetForegroundWindow() == m_hWnd) {
    const std::u16string text = TheStatusMessage().GetText();
    ce::MessageBox(m_hWnd, reinterpret_cast<ce::LPCWSTR>(text.c_str()),
                   reinterpret_cast<ce::LPCWSTR>(kPlayerWindowTitle), ce::MB_OK);
  }
  return 1;
}

// Everything that depends on this window goes first: the listener entry, the plug-in with its view
// inside the dialog, then the thumbnails. StripCount is 0 afterwards, so a later ShowStrip does
// nothing.
ce::BOOL CDialogPhotoViewer::DestroyWindow() {
  TheStatusMessage().RemoveListener(this);
  plugin_.reset();
  strip_.clear();
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
