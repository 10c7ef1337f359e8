/*
 * Builds and runs the settings dialog. OnInitDialog makes small unplaced controls, and
 * CreateSkinControls places them from the skin's nodes, fills them with texts and stored values
 * and shows the chosen page. One table, pageControls_, ties a control to its node and page, and
 * ShowPage hides or shows windows from it. OnCommand and WM_VSCROLL carry the user's input:
 * equalizer changes go to equalizer_ as they happen, while the other choices stay in the dialog
 * until OnOk writes them through CRegMng. Cancel and Close therefore have just the equalizer to
 * restore.
 */
#include "media/kinolet/screens/setting_dialog.h"

#include <algorithm>
#include <string>

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {

namespace {

constexpr int32_t kParamBrightness = 2001;
constexpr int32_t kParamFullScreen = 2002;
constexpr int32_t kParamZoomMode = 2003;
constexpr int32_t kParamSliderTime = 2020;
constexpr int32_t kParamEffect = 2021;
// Shifts the stored brightness, which may be negative, onto the slider's 0 to 255: stored 0 shows
// as 127, and slider position 200 is stored as 73. The storable range is thus -127 to 128.
constexpr int32_t kBrightnessOffset = 127;

// Same order as kSliderIds and the equalizer's bands: index i names the node of sliders_[i].
constexpr const char16_t* kSliderNodes[kEqualizerBands] = {
    u"SliderEQ31", u"SliderEQ62", u"SliderEQ125", u"SliderEQ250", u"SliderEQ500",
    u"SliderEQ1K", u"SliderEQ2K", u"SliderEQ4K",  u"SliderEQ8K",  u"SliderEQ16K"};

// The combo boxes and the list box lack WS_VISIBLE, so they stay hidden until ShowPage shows them
// for their page. LBS_NOTIFY makes the list box send the LBN_SELCHANGE that OnCommand waits for.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
    {ce::WS_CHILD | ce::CBS_DROPDOWNLIST | ce::WS_VSCROLL, 0, 0, 0, 10, 10, CDialogSetting::kComboZoomMode,
     ce::WC_COMBOBOX, u""},
    {ce::WS_CHILD | ce::CBS_DROPDOWNLIST | ce::WS_VSCROLL, 0, 0, 0, 10, 10, CDialogSetting::kComboProfile,
     ce::WC_COMBOBOX, u""},
    {ce::WS_CHILD | ce::LBS_NOTIFY | ce::WS_VSCROLL, 0, 0, 0, 10, 10, CDialogSetting::kListEffect, u"ListBox", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};

// A missing text becomes an empty string, since a std::u16string must not be built from a null
// pointer.
std::u16string Text(int32_t id) {
  const char16_t* t = TheLanguageText().GetText(id);
  return t != nullptr ? t : u"";
}

std::u16string Number(int32_t value) {
  const std::string n = std::to_string(value);
  return std::u16string(n.begin(), n.end());
}

// Tells whether the wrapper has a window. The combo boxes and the effect list may have none,
// depending on the skin, so callers test before use.
bool Exists(const mfc::CWnd& w) { return static_cast<bool>(w.m_hWnd); }

}  // namespace

ce::DialogResource CDialogSetting::Resource() { return ce::DialogResource{kTemplateId, &kTemplate}; }

CDialogSetting::CDialogSetting(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) {
  effect_ = CRegMng().GetIntValue(kParamEffect, 1);
}

// DestroyWindow clears the fonts it deletes, so these tests keep a font from being deleted twice.
// The memory DC is released here alone.
CDialogSetting::~CDialogSetting() {
  if (comboFont_) ce::DeleteObject(comboFont_);
  if (listFont_) ce::DeleteObject(listFont_);
  if (pictureDc_) ce::DeleteDC(pictureDc_);
}

// Returns -1 for a band outside the table or a slider without a window. Band 0 is the first entry
// of kSliderIds, so with ten bands 9 is the last valid one.
int32_t CDialogSetting::SliderPosition(int32_t band) const {
  if (band < 0 || band >= kEqualizerBands || !Exists(sliders_[static_cast<size_t>(band)])) return -1;
  return sliders_[static_cast<size_t>(band)].GetPos();
}

int32_t CDialogSetting::ProfileSelection() const {
  return Exists(profileCombo_) ? profileCombo_.GetCurSel() : profile_.GetCurSel();
}

int32_t CDialogSetting::ZoomSelection() const {
  return Exists(zoomCombo_) ? zoomCombo_.GetCurSel() : zoom_.GetCurSel();
}

// Sets both controls, because the arrow buttons step the list-static while ProfileSelection
// prefers the combo box; if one lagged, the next step would start from an old profile.
void CDialogSetting::SelectProfile(int32_t profile) {
  profile_.SetCurSel(profile);
  if (Exists(profileCombo_)) profileCombo_.SetCurSel(profile);
}

// LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; OnOk relies on the negative
// value.
int32_t CDialogSetting::EffectSelection() const {
  if (Exists(effectList_)) {
    return static_cast<int32_t>(ce::SendMessage(effectList_.m_hWnd, ce::LB_GETCURSEL, 0, 0));
  }
  return effectStatic_.GetCurSel();
}

bool CDialogSetting::IsShown(ce::UINT id) const {
  const ce::HWND h = GetDlgItemHandle(static_cast<int>(id));
  return h && ce::IsWindowVisible(h);
}

// MakeControls comes before LoadSkin and ShowPage, since the skin code places the windows made
// there and ShowPage walks the table filled there.
ce::BOOL CDialogSetting::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  AttachControls();
  MakeControls();
  brightness_.SetRange(0, 255);
  brightness_.SetPos(CRegMng().GetIntValue(kParamBrightness, 0) + kBrightnessOffset);
  fullScreen_.SetChecked(CRegMng().GetIntValue(kParamFullScreen, 1) > 0);
  LoadSkin(u"SkinST.txt", false);
  ShowPage();
  SetWindowText(kPlayerWindowTitle);
  return ce::TRUE;
}

// Creates controls one pixel in size, to be placed later from the skin. The four page buttons, OK
// and Cancel are visible from the start; the rest lack WS_VISIBLE and wait for ShowPage.
void CDialogSetting::MakeControls() {
  const ce::RECT tiny{0, 0, 1, 1};
  const ce::DWORD child = ce::WS_CHILD;
  // In the order of the Page enum, so that ShowPage can index pageButtons_ with page_.
  const ce::UINT pageIds[4] = {kButtonGeneral, kButtonVideo, kButtonAudio, kButtonPhoto};
  for (size_t i = 0; i < 4; ++i) pageButtons_[i].Create(u"", child | ce::WS_VISIBLE, tiny, this, pageIds[i]);
  ok_.Create(u"", child | ce::WS_VISIBLE, tiny, this, kButtonOk);
  cancel_.Create(u"", child | ce::WS_VISIBLE, tiny, this, kButtonCancel);
  brightnessText_.Create(u"", child, tiny, this, kStaticBrightness);
  brightness_.Create(child, tiny, this, kSliderBrightness);
  fullScreenText_.Create(u"", child, tiny, this, kStaticFullScreen);
  fullScreen_.Create(u"", child, tiny, this, kButtonFullScreen);
  zoomText_.Create(u"", child, tiny, this, kStaticZoomMode);
  zoom_.Create(u"", child, tiny, this, kListStaticZoomMode);
  zoomPrev_.Create(u"", child, tiny, this, kButtonZoomModePrev);
  zoomNext_.Create(u"", child, tiny, this, kButtonZoomModeNext);
  profileText_.Create(u"", child, tiny, this, kStaticProfile);
  profile_.Create(u"", child, tiny, this, kListStaticProfile);
  profilePrev_.Create(u"", child, tiny, this, kButtonProfilePrev);
  profileNext_.Create(u"", child, tiny, this, kButtonProfileNext);
  // TBS_VERT makes a trackbar report by WM_VSCROLL, the message WindowProc listens for;
  // brightness_ is made without it.
  for (size_t i = 0; i < sliders_.size(); ++i) sliders_[i].Create(child | ce::TBS_VERT, tiny, this, kSliderIds[i]);
  timeText_.Create(u"", child, tiny, this, kStaticSliderTime);
  timeMinus_.Create(u"", child, tiny, this, kButtonTimeMinus);
  timePlus_.Create(u"", child, tiny, this, kButtonTimePlus);
  time_.Create(u"", child, tiny, this, kStaticTime);
  effectText_.Create(u"", child, tiny, this, kStaticEffect);
  effectStatic_.Create(u"", child, tiny, this, kListStaticEffect);
  effectPrev_.Create(u"", child, tiny, this, kButtonEffectPrev);
  effectNext_.Create(u"", child, tiny, this, kButtonEffectNext);
  effectView_.Create(u"", child, tiny, this, kStaticEffectView);

  // This assignment replaces the whole table, so it has to run before CreateSkinControls appends
  // the combo boxes and the effect list. The entries point at members of this object, which must
  // therefore stay where it is in memory.
  pageControls_ = {{u"StaticBrightness", &brightnessText_, -1},
                   {u"SliderBrightness", &brightness_, -1},
                   {u"StaticFullScreen", &fullScreenText_, kPageVideo},
                   {u"ButtonFullScreen", &fullScreen_, kPageVideo},
                   {u"StaticZoomMode", &zoomText_, kPageVideo},
                   {u"ListStaticZoomMode", &zoom_, kPageVideo},
                   {u"ButtonZoomModePrev", &zoomPrev_, kPageVideo},
                   {u"ButtonZoomModeNext", &zoomNext_, kPageVideo},
                   {u"StaticProfile", &profileText_, kPageAudio},
                   {u"ListStaticProfile", &profile_, kPageAudio},
                   {u"ButtonProfilePrev", &profilePrev_, kPageAudio},
                   {u"ButtonProfileNext", &profileNext_, kPageAudio},
                   {u"StaticSliderTime", &timeText_, kPagePhoto},
                   {u"ButtonTime1", &timeMinus_, kPagePhoto},
                   {u"ButtonTime2", &timePlus_, kPagePhoto},
                   {u"StaticTime", &time_, kPagePhoto},
                   {u"StaticEffect", &effectText_, kPagePhoto},
                   {u"ListStaticEffect", &effectStatic_, kPagePhoto},
                   {u"ButtonEffectPrev", &effectPrev_, kPagePhoto},
                   {u"ButtonEffectNext", &effectNext_, kPagePhoto},
                   {u"StaticEffectView", &effectView_, kPagePhoto}};
  for (size_t i = 0; i < sliders_.size(); ++i) pageControls_.push_back({kSliderNodes[i], &sliders_[i], kPageAudio});
}

// Fits the windows to the loaded skin. The order matters: controls are placed and given their
// ranges first, then UpdateLanguage fills the lists, ShowProfileOnSliders sets the positions, and
// ShowPage goes last, when the table holds the skin's extra controls. The base class's result is
// ignored and the method returns true in every case.
bool CDialogSetting::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const std::pair<const char16_t*, CSkinImageButton*> buttons[] = {{u"ButtonGeneral", &pageButtons_[0]},
                                                                   {u"ButtonVideo", &pageButtons_[1]},
                                                                   {u"ButtonAudio", &pageButtons_[2]},
                                                                   {u"ButtonPhoto", &pageButtons_[3]},
                                                                   {u"ButtonOk", &ok_},
                                                                   {u"ButtonCancel", &cancel_},
                                                                   {u"ButtonFullScreen", &fullScreen_},
                                                                   {u"ButtonZoomModePrev", &zoomPrev_},
                                                                   {u"ButtonZoomModeNext", &zoomNext_},
                                                                   {u"ButtonProfilePrev", &profilePrev_},
                                                                   {u"ButtonProfileNext", &profileNext_},
                                                                   {u"ButtonTime1", &timeMinus_},
                                                                   {u"ButtonTime2", &timePlus_},
                                                                   {u"ButtonEffectPrev", &effectPrev_},
                                                                   {u"ButtonEffectNext", &effectNext_}};
  for (const auto& [node, button] : buttons) SetupButton(node, *button, dir, false);
  const std::pair<const char16_t*, CSkinTextStatic*> statics[] = {
      {u"StaticBrightness", &brightnessText_}, {u"StaticFullScreen", &fullScreenText_},
      {u"StaticZoomMode", &zoomText_},         {u"ListStaticZoomMode", &zoom_},
      {u"StaticProfile", &profileText_},       {u"ListStaticProfile", &profile_},
      {u"StaticSliderTime", &timeText_},       {u"StaticTime", &time_},
      {u"StaticEffect", &effectText_},         {u"ListStaticEffect", &effectStatic_}};
  for (const auto& [node, text] : statics) SetupTextStatic(node, *text, dir, true);
  SetupImageSlider(u"SliderBrightness", brightness_, dir);
  PlaceControl(u"StaticEffectView", effectView_, true);
  for (size_t i = 0; i < sliders_.size(); ++i) {
    SetupImageSlider(kSliderNodes[i], sliders_[i], dir);
    sliders_[i].SetRange(0, CEqualizerPage::kSliderMax);
  }
  SetupCombo(u"ComboBoxZoomMode", kComboZoomMode, zoomCombo_, kPageVideo);
  SetupCombo(u"ComboBoxProfile", kComboProfile, profileCombo_, kPageAudio);
  if (const SkinNode* node = Skin().FindNode(u"ListEffect")) {
    // Takes over the template's list box if the dialog has one and otherwise creates one. A
    // repeated call does neither, because the window then exists already.
    if (!Exists(effectList_)) {
      if (GetDlgItemHandle(static_cast<int>(kListEffect))) {
        effectList_.SubclassDlgItem(kListEffect, this);
      } else {
        effectList_.CreateEx(0, u"ListBox", u"", ce::WS_CHILD | ce::LBS_NOTIFY, ce::RECT{0, 0, 1, 1}, this,
                             kListEffect);
      }
    }
    PlaceControl(u"ListEffect", effectList_, true);
    // WM_SETFONT does not hand the font over, so the dialog deletes its earlier one itself before
    // keeping a new handle.
    if (listFont_) ce::DeleteObject(listFont_);
    listFont_ = ce::HFONT{};
    CreateSkinFont(listFont_, node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0, 1, 1);
    ce::SendMessage(effectList_.m_hWnd, ce::WM_SETFONT, static_cast<ce::WPARAM>(listFont_.value), 1);
    pageControls_.push_back({u"ListEffect", &effectList_, kPagePhoto});
  }
  if (const SkinNode* node = Skin().FindNode(u"PictureEQVolume")) {
    pictureVolume_.Load((dir + node->imageFile).c_str(), -1, 1);
    volumeKey_ = node->keyColor;
  }
  if (const SkinNode* node = Skin().FindNode(u"PictureEQF")) {
    pictureBands_.Load((dir + node->imageFile).c_str(), -1, 1);
    bandsKey_ = node->keyColor;
  }
  if (const SkinNode* a = Skin().FindNode(u"PictureEffectA")) previewA_ = dir + a->imageFile;
  if (const SkinNode* b = Skin().FindNode(u"PictureEffectB")) previewB_ = dir + b->imageFile;
  slideTime_.value = CRegMng().GetIntValue(kParamSliderTime, 4);
  SetSlideTime(slideTime_.value);
  UpdateLanguage();
  ShowProfileOnSliders();
  ShowPage();
  return true;
}

// Refills texts and lists in the current language. Lists are emptied before filling, so a second
// call does not double the entries, and each is given its selection again afterwards: the profile
// from equalizer_, the zoom mode from the stored parameter and the effect from effect_.
int32_t CDialogSetting::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (Exists(staticTitle_)) staticTitle_.SetText(Text(2010));
  fullScreenText_.SetText(Text(2023));
  profileText_.SetText(Text(2024));
  profile_.ResetContent();
  for (int32_t i = 0; i < kEqualizerProfiles; ++i) profile_.AddString(Text(CEqualizerProfile::GetProfileNameId(i)));
  if (Exists(profileCombo_)) {
    profileCombo_.ResetContent();
    for (int32_t i = 0; i < kEqualizerProfiles; ++i) {
      profileCombo_.AddString(Text(CEqualizerProfile::GetProfileNameId(i)).c_str());
    }
  }
  SelectProfile(equalizer_.SelectedProfile());
  zoomText_.SetText(Text(2102));
  zoom_.ResetContent();
  if (Exists(zoomCombo_)) zoomCombo_.ResetContent();
  for (const int32_t id : {2100, 2101}) {
    zoom_.AddString(Text(id));
    if (Exists(zoomCombo_)) zoomCombo_.AddString(Text(id).c_str());
  }
  const int32_t zoom = CRegMng().GetIntValue(kParamZoomMode, 0) == 1 ? 1 : 0;
  zoom_.SetCurSel(zoom);
  if (Exists(zoomCombo_)) zoomCombo_.SetCurSel(zoom);
  timeText_.SetText(Text(2025));
  effectText_.SetText(Text(2026));
  // The position in this list is the effect number that is stored and passed to the preview, so
  // the order must stay. Ids 2027 to 2037 give entries 0 to 10, and 2090 and 2091 give 11 and 12.
  std::vector<std::u16string> effects;
  for (int32_t id = 2027; id <= 2037; ++id) effects.push_back(Text(id));
  effects.push_back(Text(2090));
  effects.push_back(Text(2091));
  effectStatic_.ResetContent();
  if (Exists(effectList_)) ce::SendMessage(effectList_.m_hWnd, ce::LB_RESETCONTENT, 0, 0);
  for (const std::u16string& name : effects) {
    effectStatic_.AddString(name);
    if (Exists(effectList_)) {
      // A list box that is not owner-drawn keeps its own copy of the text, so the strings may go
      // when this method returns.
      ce::SendMessage(effectList_.m_hWnd, ce::LB_ADDSTRING, 0, reinterpret_cast<ce::LPARAM>(name.c_str()));
    }
  }
  effectStatic_.SetCurSel(effect_);
  if (Exists(effectList_)) ce::SendMessage(effectList_.m_hWnd, ce::LB_SETCURSEL, static_cast<ce::WPARAM>(effect_), 0);
  return 1;
}

// The template's combo box, placed by its node and given the node's font (one font for both).
void CDialogSetting::SetupCombo(const char16_t* name, ce::UINT id, mfc::CComboBox& combo, int32_t page) {
  const SkinNode* node = Skin().FindNode(name);
  if (node == nullptr) return;
  if (!Exists(combo) && !combo.SubclassDlgItem(id, this)) return;
  PlaceControl(name, combo, true);
  // The first combo box set up decides the font. CreateSkinControls begins with the zoom mode, so
  // the profile node's font counts just when the zoom box was not set up.
  if (!comboFont_) {
    CreateSkinFont(comboFont_, node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0, 1, 1);
  }
  ce::SendMessage(combo.m_hWnd, ce::WM_SETFONT, static_cast<ce::WPARAM>(comboFont_.value), 1);
  pageControls_.push_back({name, &combo, page});
}

// The node's pictures give the slider its look and size; without them it keeps the node's size.
void CDialogSetting::SetupImageSlider(const char16_t* name, CImageSliderCtrl& slider, const std::u16string& dir) {
  const SkinNode* node = Skin().FindNode(name);
  if (node == nullptr) return;
  PlaceControl(name, slider, true);
  if (!node->imageFile.empty()) slider.SetChannelImage((dir + node->imageFile).c_str(), true, node->keyColor);
  if (!node->thumbFile.empty()) slider.SetThumbImage((dir + node->thumbFile).c_str(), true, node->keyColor);
}

// Hides everything in the table, then shows the controls of the current page that have both a
// window and a node in the skin. Page 0 has no entries, so none are shown for it, and an entry
// with page -1 is hidden and not shown again here.
void CDialogSetting::ShowPage() {
  for (const PageControl& c : pageControls_) {
    if (Exists(*c.window)) c.window->ShowWindow(ce::SW_HIDE);
  }
  for (CSkinImageButton& b : pageButtons_) b.SetChecked(false);
  StopEffectPreview();
  // SetPage takes any number, so the range test also keeps the index inside the four page buttons.
  if (page_ >= kPageVideo && page_ <= kPagePhoto) {
    pageButtons_[page_].SetChecked(true);
    for (const PageControl& c : pageControls_) {
      if (c.page == page_ && Exists(*c.window) && Skin().FindNode(c.node) != nullptr) c.window->ShowWindow(ce::SW_SHOW);
    }
  }
  if (page_ == kPagePhoto) StartEffectPreview(effect_);
  // TRUE asks for the background to be erased, which is where the equalizer pictures are drawn;
  // without it they would not come and go with the audio page.
  Invalidate(ce::TRUE);
}

void CDialogSetting::ShowProfileOnSliders() {
  for (size_t i = 0; i < sliders_.size(); ++i) sliders_[i].SetPos(equalizer_.SliderPositions()[i]);
  SelectProfile(equalizer_.SelectedProfile());
}

// Finds the band by window handle and ignores a handle that matches no slider. The profile is
// selected again because the equalizer may name another one after a move.
void CDialogSetting::OnSliderMoved(ce::HWND slider) {
  for (size_t i = 0; i < sliders_.size(); ++i) {
    if (sliders_[i].m_hWnd != slider) continue;
    equalizer_.MoveSlider(static_cast<int32_t>(i), sliders_[i].GetPos());
    SelectProfile(equalizer_.SelectedProfile());
    return;
  }
}

void CDialogSetting::StartEffectPreview(int32_t effect) {
  if (!plugin_) plugin_ = std::make_unique<CPhotoPlugin>();
  plugin_->EffectDemo(effectView_.m_hWnd, previewA_.c_str(), previewB_.c_str(), effect);
}

void CDialogSetting::StopEffectPreview() {
  if (plugin_) plugin_->EffectStop();
}

void CDialogSetting::SetSlideTime(int32_t value) {
  slideTime_.value = value;
  time_.SetText(Number(value));
}

// The profile control and the page's selection move together, so the page saves its own.
void CDialogSetting::SaveProfile() { equalizer_.SaveProfile(); }

void CDialogSetting::OnOk() {
  CRegMng reg;
  reg.SetIntValue(kParamBrightness, brightness_.GetPos() - kBrightnessOffset);
  reg.SetIntValue(kParamFullScreen, fullScreen_.GetChecked() ? 1 : 0);
  if (Exists(zoomCombo_) || Skin().FindNode(u"ListStaticZoomMode") != nullptr) {
    reg.SetIntValue(kParamZoomMode, ZoomSelection() == 1 ? 1 : 0);
    SaveProfile();
  }
  reg.SetIntValue(kParamSliderTime, slideTime_.Stored());
  // effectStatic_ has a window even when the skin does not place it, so the node, not the window,
  // tells whether the user had that control to choose with.
  const bool effectControl = Exists(effectList_) || Skin().FindNode(u"ListStaticEffect") != nullptr;
  // A stored effect outside the list leaves nothing selected: then the stored one stays.
  if (effectControl && EffectSelection() >= 0) reg.SetIntValue(kParamEffect, EffectSelection());
  EndDialog(ce::IDOK);
}

ce::BOOL CDialogSetting::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::UINT id = ce::LOWORD(wParam);
  switch (id) {
    case kButtonGeneral:
    case kButtonVideo:
    case kButtonAudio:
    case kButtonPhoto: {
      const int32_t page = id == kButtonGeneral ? 0 : id == kButtonVideo ? 1 : id == kButtonAudio ? 2 : 3;
      if (page != page_) {
        page_ = page;
        ShowPage();
      }
      return ce::TRUE;
    }
    case kButtonProfilePrev:
    case kButtonProfileNext:
      if ((id == kButtonProfileNext ? profile_.SelectNext() : profile_.SelectPrev()) != 0) {
        equalizer_.ChooseProfile(profile_.GetCurSel());
        ShowProfileOnSliders();
      }
      return ce::TRUE;
    case kComboProfile:
      // Waits for the list to close, so moving through the open list does not change the sound at
      // every entry. The test against 0 drops the -1 of an empty selection.
      if (ce::HIWORD(wParam) == ce::CBN_CLOSEUP && ProfileSelection() >= 0) {
        equalizer_.ChooseProfile(ProfileSelection());
        ShowProfileOnSliders();
      }
      return ce::TRUE;
    case kButtonZoomModePrev:
      zoom_.SelectPrev();
      return ce::TRUE;
    case kButtonZoomModeNext:
      zoom_.SelectNext();
      return ce::TRUE;
    case kButtonFullScreen:
      fullScreen_.SetChecked(!fullScreen_.GetChecked());
      return ce::TRUE;
    case kButtonTimeMinus:
      // Both buttons are updated after a step, as leaving one limit can make the opposite button
      // usable again.
      slideTime_.Minus();
      SetSlideTime(slideTime_.value);
      timePlus_.SetEnabled(slideTime_.plusEnabled);
      timeMinus_.SetEnabled(slideTime_.minusEnabled);
      return ce::TRUE;
    case kButtonTimePlus:
      slideTime_.Plus();
      SetSlideTime(slideTime_.value);
      timeMinus_.SetEnabled(slideTime_.minusEnabled);
      timePlus_.SetEnabled(slideTime_.plusEnabled);
      return ce::TRUE;
    case kButtonEffectPrev:
    case kButtonEffectNext:
      if ((id == kButtonEffectNext ? effectStatic_.SelectNext() : effectStatic_.SelectPrev()) != 0) {
        StopEffectPreview();
        StartEffectPreview(effectStatic_.GetCurSel());
      }
      return ce::TRUE;
    case kListEffect:
      if (ce::HIWORD(wParam) == ce::LBN_SELCHANGE) {
        StopEffectPreview();
        StartEffectPreview(EffectSelection());
      }
      return ce::TRUE;
    case kButtonOk:
      OnOk();
      return ce::TRUE;
    case kButtonCancel:
    case kButtonClose:
      // Equalizer changes took effect while the screen was open, so they must be undone here; the
      // parameters were not touched. Close ends with IDOK, so that result alone does not tell the
      // caller that OnOk ran.
      equalizer_.Restore();
      EndDialog(id == kButtonCancel ? ce::IDCANCEL : ce::IDOK);
      return ce::TRUE;
    default:
      return CDialogSkin::OnCommand(wParam, lParam);
  }
}

ce::LRESULT CDialogSetting::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // For WM_VSCROLL from a control, lParam holds that control's handle. The message still goes on
  // to the base class.
  if (msg == ce::WM_VSCROLL) OnSliderMoved(ce::HWND{static_cast<uint32_t>(lParam)});
  return CDialogSkin::WindowProc(msg, wParam, lParam);
}

ce::BOOL CDialogSetting::OnEraseBkgnd(mfc::CDC* dc) {
  // The base class paints first, as the pictures go on top of its background.
  CDialogSkin::OnEraseBkgnd(dc);
  if (page_ == kPageAudio) DrawEqualizerPictures(dc->GetSafeHdc());
  return ce::TRUE;
}

// Draws each picture at its node's position in its own size, leaving out the key colour. A picture
// without a node or a bitmap is skipped.
void CDialogSetting::DrawEqualizerPictures(ce::HDC dc) {
  const std::pair<const char16_t*, std::pair<const CSkinImage*, ce::COLORREF>> pictures[] = {
      {u"PictureEQVolume", {&pictureVolume_, volumeKey_}}, {u"PictureEQF", {&pictureBands_, bandsKey_}}};
  for (const auto& [name, picture] : pictures) {
    const SkinNode* node = Skin().FindNode(name);
    const ce::HBITMAP bitmap = picture.first->GetFrameBitmap(0);
    if (node == nullptr || !bitmap) continue;
    if (!pictureDc_) pictureDc_ = ce::CreateCompatibleDC(dc);
    const ce::HGDIOBJ old = ce::SelectObject(pictureDc_, bitmap);
    const int32_t w = picture.first->GetFrameWidth();
    const int32_t h = picture.first->GetHeight();
    ce::TransparentImage(dc, node->x, node->y, w, h, pictureDc_, 0, 0, w, h, picture.second);
    // Puts the old bitmap back, since a bitmap can be selected into just one DC at a time and
    // should not be deleted while selected.
    ce::SelectObject(pictureDc_, old);
  }
}

// The preview was given effectView_'s handle, so it is stopped and the plugin released while that
// window still exists; the base class call comes last. Clearing the font handles keeps the
// destructor from deleting them again and lets SetupCombo make a new font in a later run.
ce::BOOL CDialogSetting::DestroyWindow() {
  StopEffectPreview();
  plugin_.reset();
  if (listFont_) ce::DeleteObject(listFont_);
  listFont_ = ce::HFONT{};
  if (comboFont_) ce::DeleteObject(comboFont_);
  comboFont_ = ce::HFONT{};
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
