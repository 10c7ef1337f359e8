// CDialogSkin: the base of every screen of the player. The screen's look comes from its skin
// description: background picture, buttons and texts made for the nodes that ask for them, the
// common title bar (close, help, settings, brand buttons, title, battery) and the Bluetooth and
// FM indicators kept in step with the outside window "MainShell".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/skin/drag_mover.h"
#include "media/kinolet/skin/image_button.h"
#include "media/kinolet/skin/image_slider.h"
#include "media/kinolet/skin/image_static.h"
#include "media/kinolet/skin/power_static.h"
#include "media/kinolet/skin/skin_control_list.h"
#include "media/kinolet/skin/skin_file.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/skin/text_static.h"
#include "media/kinolet/skin/wnd_slider.h"
#include "mfc/cwnd.h"

namespace kinolet {

class CDialogSkin;

// What a screen asks of the application through its configured system messages.
class IScreenHost {
 public:
  virtual ~IScreenHost() = default;
  virtual int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) = 0;
  virtual int32_t OnPowerOn(CDialogSkin* screen, ce::WPARAM wParam) = 0;
  virtual int32_t OnPowerOff(CDialogSkin* screen, ce::WPARAM wParam) = 0;
};

// A child-style screen is dragged by its drag mover, which moves the top-level window.
class CDialogSkin : public mfc::CDialog, private CDragMover {
 public:
  static constexpr ce::UINT kButtonClose = 1000;
  static constexpr ce::UINT kButtonHelp = 1001;
  static constexpr ce::UINT kButtonSetting = 1003;
  static constexpr ce::UINT kStaticPower = 1070;
  static constexpr ce::UINT kStaticTitle = 1107;
  static constexpr ce::UINT kButtonKsMedia = 1113;
  static constexpr ce::UINT_PTR kShellTimer = 9019;
  static constexpr ce::UINT kShellPollMs = 5000;
  static constexpr ce::UINT kMenuExit = 32771;
  static constexpr ce::UINT kMenuAbout = 32779;

  CDialogSkin(ce::UINT templateId, mfc::CWnd* parent);
  ~CDialogSkin() override;

  virtual int32_t OnStorageRemoved() { return 1; }
  virtual int32_t OnStorageInserted() { return 1; }
  virtual int32_t OnPowerOn() { return 1; }
  virtual int32_t OnPowerOff() { return 1; }
  void SetHost(IScreenHost* host) { host_ = host; }
  IScreenHost* GetHost() const { return host_; }
  int32_t GetScreenId() const { return screenId_; }
  ce::HBITMAP GetBackgroundBitmap() const { return background_.GetFrameBitmap(0); }
  const CSkinImage& GetBackgroundImage() const { return background_; }
  bool IsOnStorageCard(const std::u16string& path) const;
  std::u16string GetStorageCardPath() const { return storageFolder_; }
  virtual int32_t UpdateLanguage() { return 0; }
  // False (nothing else done) when the skin file cannot be read.
  virtual bool LoadSkin(const std::u16string& fileName, bool redraw);
  virtual bool AttachControls();
  virtual bool CreateSkinControls();
  virtual bool SetupButton(const std::u16string& name, CSkinImageButton& button, const std::u16string& dir, bool size);
  virtual bool SetupImageStatic(const std::u16string& name, CSkinImageStatic& picture, const std::u16string& dir,
                                bool size);
  virtual bool SetupTextStatic(const std::u16string& name, CSkinTextStatic& text, const std::u16string& dir, bool size);
  virtual bool SetupSlider(const std::u16string& name, CWndSlider& slider, const std::u16string& dir);
  // The list sliders: channel and thumb pictures of the node, placed without sizing.
  virtual bool SetupSlider(const std::u16string& name, CImageSliderCtrl& slider, const std::u16string& dir);
  virtual bool PlaceControl(const std::u16string& name, mfc::CWnd& control, bool size);
  virtual bool SetDialogFont(const char16_t* face, int32_t size, int32_t weight, bool italic);

  // The control made for a node of that bare name, or null.
  mfc::CWnd* FindControl(const std::u16string& name) const;
  int32_t FindControlId(const std::u16string& name) const;
  bool SetBluetoothState(int32_t state);
  bool SetFmState(int32_t state);
  ce::BOOL DestroyWindow() override;

  const CSkinFile& Skin() const { return skin_; }
  const PlayerMessageBlock& Messages() const { return messages_; }
  void SetMovable(bool on) { movable_ = on; }

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  // Enter is swallowed: it never becomes the dialog's OK.
  ce::BOOL PreTranslateMessage(ce::MSG* msg) override;

 protected:
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  bool IsChildStyle() const;
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

  int32_t screenId_ = -1;
  CSkinImageButton buttonHelp_;
  CSkinImageButton buttonClose_;
  CSkinImageButton buttonKsMedia_;
  CSkinImageButton buttonSetting_;
  CSkinTextStatic staticTitle_;
  CSkinPowerStatic staticPower_;

 private:
  bool EnableIndicator(const std::u16string& name, bool enable);

  IScreenHost* host_ = nullptr;
  ce::UINT wmLang_ = 0;
  ce::UINT wmPowerOn_ = 0;
  ce::UINT wmPowerOff_ = 0;
  CSkinFile skin_;
  CSkinImage background_;
  CSkinImage icon_;
  ce::HDC memoryDc_{};
  ce::HFONT font_{};
  std::u16string storageFolder_;
  bool movable_ = false;
  bool dragging_ = false;
  ce::POINT dragStart_{};
  CSkinControlList list_;
  std::map<std::u16string, std::unique_ptr<mfc::CWnd>> made_;
  PlayerMessageBlock messages_{};
  bool shellLinked_ = false;
};

}  // namespace kinolet
