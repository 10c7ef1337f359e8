// CEqualizerPage: the settings screen's audio page - the profile choice and the ten band
// sliders, heard at once through the stored settings record - and its OK and Cancel.
#pragma once

#include <array>
#include <cstdint>

#include "media/kinolet/screens/equalizer_profile.h"

namespace kinolet {

class CEqualizerPage {
 public:
  // Slider range: position 0 is +20, 40 is -20.
  static constexpr int32_t kSliderMax = 40;

  CEqualizerPage();  // loads the stored profile and shows its gains

  int32_t SelectedProfile() const { return selected_; }
  const std::array<int32_t, kEqualizerBands>& SliderPositions() const { return positions_; }
  const EqualizerSettings& Working() const { return working_; }

  // The sliders take the profile's gains and the record is written (heard at once).
  void ChooseProfile(int32_t profile);
  // The custom profile is selected and the record is written from every slider.
  void MoveSlider(int32_t band, int32_t position);
  // OK: the selection becomes the stored profile; custom gains from the sliders.
  bool SaveProfile();
  // Cancel or close: the profile as it was loaded is written back.
  bool Restore();

 private:
  CEqualizerProfile profile_;
  EqualizerSettings working_;
  std::array<int32_t, kEqualizerBands> positions_{};
  int32_t selected_ = 0;
};

// The photo page's slide interval, in seconds: minus stops at 2, plus at 59.
struct SlideTimeField {
  int32_t value = 4;
  bool minusEnabled = true;
  bool plusEnabled = true;
  void Minus();
  void Plus();
  // What OK stores: never below 2.
  int32_t Stored() const { return value < 2 ? 2 : value; }
};

}  // namespace kinolet
