// CDialogPhotoViewer: the photo screen. The photo plug-in owns the picture area; the screen keeps
// the photos, the strip of thumbnails and the buttons, and turns taps into plug-in calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/kinolet/io/photo_plugin.h"
#include "media/kinolet/screens/photo_item_window.h"
#include "media/kinolet/screens/photo_selection.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/skin/dialog_skin.h"

namespace kinolet {

// What the photo screen asks of the application.
class IPhotoViewerHost {
 public:
  virtual ~IPhotoViewerHost() = default;
  virtual void ClosePhotoScreen(CDialogSkin* screen) = 0;
  virtual void OpenExplorerFrom(CDialogSkin* screen) = 0;
  virtual void RunSettings(int32_t page) = 0;
  virtual void RunAbout() = 0;
};

class CDialogPhotoViewer : public CDialogSkin, public CListener {
 public:
  static constexpr ce::UINT kTemplateId = 103;
  static constexpr ce::UINT kDecodeStart = 1224;
  static constexpr ce::UINT kNotice = 1225;
  static constexpr ce::UINT kDecodeDone = 1226;
  static constexpr ce::UINT kSlideChanged = 1227;
  static constexpr ce::UINT_PTR kOpenTimer = 160;
  static constexpr ce::UINT_PTR kLabelTimer = 161;
  // How long a command waits for the plug-in's decode done before going on.
  static constexpr ce::DWORD kIdleWaitMs = 5000;
  static constexpr int32_t kDamagedPhotoText = 2088;

  explicit CDialogPhotoViewer(mfc::CWnd* parent = nullptr);
  ~CDialogPhotoViewer() override;

  void SetPhotoHost(IPhotoViewerHost* host) { host_ = host; }
  // True when the list holds at least one photo taken (all, or only the checked ones).
  virtual bool SetPhotoList(const CMediaList* list, const CMediaItem* item, bool all);
  // Pumps only the decode-done message while the plug-in decodes, at most kIdleWaitMs.
  virtual void WaitUntilIdle();
  // Opens the current photo shortly (as the application does after showing the screen).
  void OpenCurrentSoon() { SetTimer(kOpenTimer, 10); }

  const CPhotoSelection& Selection() const { return selection_; }
  CPhotoPlugin* Plugin() const { return plugin_.get(); }
  int32_t StripCount() const { return static_cast<int32_t>(strip_.size()); }
  CWndPhotoItem* StripWindow(int32_t i) const { return strip_[static_cast<size_t>(i)].get(); }
  const std::u16string& FileText() const { return fileText_; }
  const std::u16string& SizeText() const { return sizeText_; }

  int32_t OnStorageRemoved() override;
  int32_t UpdateLanguage() override;
  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  ce::BOOL DestroyWindow() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  // Status texts are shown in a message box while this screen is the active one.
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void ShowStrip();
  void OpenCurrent();
  void ShowLabels();
  void EnableZoomButtons();
  void StartSlideShow();
  void Rotate(int32_t angle);

  IPhotoViewerHost* host_ = nullptr;
  std::unique_ptr<CPhotoPlugin> plugin_;
  CPhotoSelection selection_{0};
  CSkinImage defaultThumb_;
  std::vector<std::unique_ptr<CWndPhotoItem>> strip_;
  CSkinImageButton buttons_[8];
  CSkinTextStatic staticFile_;
  CSkinTextStatic staticSize_;
  std::u16string fileText_;
  std::u16string sizeText_;
};

}  // namespace kinolet
