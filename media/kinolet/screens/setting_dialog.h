// CDialogSetting: the settings screen - general, video, audio and photo pages, OK and Cancel.
// The audio page's ten sliders and profile choice are heard at once through the equalizer's
// stored record; Cancel writes the loaded profile back. The other settings are parameters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/resources.h"
#include "media/kinolet/io/photo_plugin.h"
#include "media/kinolet/screens/equalizer_page.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/skin/image_slider.h"
#include "media/kinolet/skin/list_static.h"
#include "mfc/controls.h"

namespace kinolet {

// The skin decides which controls a run has: the profile, the zoom mode and the effect may each
// appear as a list-static, as a combo or list box, or not at all, and the selection getters hide
// that difference. The fonts, the drawing context and the plugin belong to this object.
class CDialogSetting : public CDialogSkin {
 public:
  static constexpr ce::UINT kTemplateId = 105;
  // The values index pageButtons_ and are compared with PageControl::page, so they have to keep
  // running from 0 to 3.
  enum Page : int32_t { kPageGeneral = 0, kPageVideo = 1, kPageAudio = 2, kPagePhoto = 3 };

  // Ids must differ from each other within the dialog, since OnCommand tells the controls apart by
  // them; their numbers do not follow the order of the pages.
  static constexpr ce::UINT kButtonGeneral = 1040;
  static constexpr ce::UINT kButtonVideo = 1013;
  static constexpr ce::UINT kButtonAudio = 1042;
  static constexpr ce::UINT kButtonPhoto = 1015;
  static constexpr ce::UINT kButtonOk = 1025;
  static constexpr ce::UINT kButtonCancel = 1026;
  static constexpr ce::UINT kStaticBrightness = 1049;
  static constexpr ce::UINT kSliderBrightness = 1031;
  static constexpr ce::UINT kStaticFullScreen = 1050;
  static constexpr ce::UINT kButtonFullScreen = 1032;
  static constexpr ce::UINT kStaticZoomMode = 1056;
  static constexpr ce::UINT kComboZoomMode = 1055;
  static constexpr ce::UINT kListStaticZoomMode = 1090;
  static constexpr ce::UINT kButtonZoomModePrev = 1066;
  static constexpr ce::UINT kButtonZoomModeNext = 1067;
  static constexpr ce::UINT kStaticProfile = 1054;
  static constexpr ce::UINT kComboProfile = 1036;
  static constexpr ce::UINT kListStaticProfile = 1089;
  static constexpr ce::UINT kButtonProfilePrev = 1064;
  static constexpr ce::UINT kButtonProfileNext = 1065;
  static constexpr ce::UINT kStaticSliderTime = 1051;
  static constexpr ce::UINT kButtonTimeMinus = 1033;
  static constexpr ce::UINT kButtonTimePlus = 1034;
  static constexpr ce::UINT kStaticTime = 1105;
  static constexpr ce::UINT kStaticEffect = 1052;
  static constexpr ce::UINT kListEffect = 1035;
  static constexpr ce::UINT kListStaticEffect = 1091;
  static constexpr ce::UINT kButtonEffectPrev = 1068;
  static constexpr ce::UINT kButtonEffectNext = 1069;
  static constexpr ce::UINT kStaticEffectView = 1053;
  // Slider ids, 31 Hz first.
  static constexpr std::array<ce::UINT, kEqualizerBands> kSliderIds = {1037, 1038, 1041, 1039, 1043,
                                                                       1044, 1045, 1047, 1046, 1048};

  // The screen's dialog template: close, title, battery, the two combo boxes and the effect list box.
  static ce::DialogResource Resource();

  explicit CDialogSetting(mfc::CWnd* parent = nullptr);
  ~CDialogSetting() override;

  // Before the run: 0 general, 1 video, 2 audio, 3 photo.
  void SetPage(int32_t page) { page_ = page; }
  int32_t GetPage() const { return page_; }
  const CEqualizerPage& Equalizer() const { return equalizer_; }
  int32_t SliderPosition(int32_t band) const;
  // The profile control's selection: the combo box when the skin places one, else the list-static.
  int32_t ProfileSelection() const;
  // Follows the same rule as ProfileSelection: the combo box if it has a window, else the
  // list-static.
  int32_t ZoomSelection() const;
  int32_t EffectSelection() const;
  bool FullScreenChecked() const { return fullScreen_.GetChecked(); }
  std::u16string SlideTimeText() const { return time_.Text(); }
  // Null before the first effect preview and again after DestroyWindow; the dialog keeps
  // ownership.
  CPhotoPlugin* Plugin() const { return plugin_.get(); }
  // Whether the control of that id is shown now.
  bool IsShown(ce::UINT id) const;

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  int32_t UpdateLanguage() override;
  ce::BOOL DestroyWindow() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;

 private:
  // Ties a control to the skin node that must exist for it to be shown. Neither pointer is owned:
  // node is a string literal and window a member of the dialog.
  struct PageControl {
    const char16_t* node;
    mfc::CWnd* window;
    int32_t page;  // -1: no page shows it
  };

  void MakeControls();
  void SetupCombo(const char16_t* node, ce::UINT id, mfc::CComboBox& combo, int32_t page);
  void SelectProfile(int32_t profile);
  void SetupImageSlider(const char16_t* node, CImageSliderCtrl& slider, const std::u16string& dir);
  void ShowPage();
  void ShowProfileOnSliders();
  void OnSliderMoved(ce::HWND slider);
  void StartEffectPreview(int32_t effect);
  void StopEffectPreview();
  void SetSlideTime(int32_t value);
  void SaveProfile();
  void OnOk();
  void DrawEqualizerPictures(ce::HDC dc);

  int32_t page_ = kPageVideo;
  CEqualizerPage equalizer_;
  SlideTimeField slideTime_;
  // Position in the effect list, read from the stored parameters in the constructor.
  int32_t effect_ = 1;
  // Filled by MakeControls and extended by CreateSkinControls, so its length depends on the skin.
  std::vector<PageControl> pageControls_;
  CSkinImageButton pageButtons_[4];
  CSkinImageButton ok_;
  CSkinImageButton cancel_;
  CSkinTextStatic brightnessText_;
  CImageSliderCtrl brightness_;
  CSkinTextStatic fullScreenText_;
  CSkinImageButton fullScreen_;
  CSkinTextStatic zoomText_;
  // Gets its window in SetupCombo, if the skin has a ComboBoxZoomMode node; zoom_ is created in
  // any case and stands in for it.
  mfc::CComboBox zoomCombo_;
  CSkinListStatic zoom_;
  CSkinImageButton zoomPrev_;
  CSkinImageButton zoomNext_;
  CSkinTextStatic profileText_;
  mfc::CComboBox profileCombo_;
  CSkinListStatic profile_;
  CSkinImageButton profilePrev_;
  CSkinImageButton profileNext_;
  std::array<CImageSliderCtrl, kEqualizerBands> sliders_;
  CSkinTextStatic timeText_;
  CSkinImageButton timeMinus_;
  CSkinImageButton timePlus_;
  CSkinTextStatic time_;
  CSkinTextStatic effectText_;
  // A plain list box held through CWnd, so its content is reached by LB_ messages.
  mfc::CWnd effectList_;
  CSkinListStatic effectStatic_;
  CSkinImageButton effectPrev_;
  CSkinImageButton effectNext_;
  mfc::CStatic effectView_;
  CSkinImage pictureVolume_;
  CSkinImage pictureBands_;
  // Key colours for the two pictures above, replaced by the node's colour when the skin names the
  // picture.
  ce::COLORREF volumeKey_ = 0xFF00FF;
  ce::COLORREF bandsKey_ = 0xFF00FF;
  // Made at the first preview, kept for later ones and released in DestroyWindow before the base
  // class call.
  std::unique_ptr<CPhotoPlugin> plugin_;
  std::u16string previewA_;
  std::u16string previewB_;
  // Shared by both combo boxes, which do not own it; it must live as long as they use it.
  ce::HFONT comboFont_{};
  ce::HFONT listFont_{};
  // Memory DC made at the first drawing of a picture and deleted in the destructor.
  ce::HDC pictureDc_{};
};

}  // namespace kinolet
