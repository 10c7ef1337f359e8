/*
 * Keeps slider positions, selected profile and a working record in step. Changes go out through
 * ApplySettings for hearing, while profile_ keeps the loaded choice until SaveProfile.
 */
#include "media/kinolet/screens/equalizer_page.h"

#include <algorithm>

namespace kinolet {

CEqualizerPage::CEqualizerPage() {
  selected_ = std::clamp<int32_t>(profile_.GetProfile(), 0, kEqualizerProfiles - 1);
  const BandGains gains = profile_.GetBandGains(selected_);
  for (int32_t i = 0; i < kEqualizerBands; ++i) positions_[i] = SliderOfGain(gains[i]);
  working_.gains = gains;
}

void CEqualizerPage::ChooseProfile(int32_t profile) {
  selected_ = std::clamp<int32_t>(profile, 0, kEqualizerProfiles - 1);
  const BandGains gains = profile_.GetBandGains(selected_);
  for (int32_t i = 0; i < kEqualizerBands; ++i) positions_[i] = SliderOfGain(gains[i]);
  working_.gains = gains;
  profile_.ApplySettings(working_);
}

void CEqualizerPage::MoveSlider(int32_t band, int32_t position) {
  if (band < 0 || band >= kEqualizerBands) return;
  positions_[band] = std::clamp<int32_t>(position, 0, kSliderMax);
  selected_ = kCustomProfile;
  // All bands are taken over, so a preset's other gains become part of the custom curve.
  for (int32_t i = 0; i < kEqualizerBands; ++i) working_.gains[i] = GainOfSlider(positions_[i]);
  profile_.ApplySettings(working_);
}

bool CEqualizerPage::SaveProfile() {
  profile_.SetProfile(selected_);
  if (selected_ == kCustomProfile) {
    BandGains custom{};
    for (int32_t i = 0; i < kEqualizerBands; ++i) custom[i] = GainOfSlider(positions_[i]);
    profile_.SetCustomGains(custom);
  }
  return profile_.Save();
}

// ApplySettings never altered profile_, so saving it overwrites what was tried out.
bool CEqualizerPage::Restore() { return profile_.Save(); }

void SlideTimeField::Minus() {
  --value;
  plusEnabled = true;
  // From 3 the step gives 2 and disables minus; Plus likewise stops at 59.
  minusEnabled = value > 2;
}

void SlideTimeField::Plus() {
  ++value;
  minusEnabled = true;
  plusEnabled = value < 59;
}

}  // namespace kinolet
