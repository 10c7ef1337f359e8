// The tour's route: each stop is what a person taps or drags to get to a screen, and the window
// that screen is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/devsim/tour_hand.h"

namespace devsim {

struct TourStop {
  std::string name;       // the screenshot's file stem
  std::string caption;    // under its tile of the contact sheet
  std::u16string window;  // the window in front once there
  // Taps and drags from the stop before; false when what a person would tap is not there.
  std::function<bool(TourHand&)> go;
  bool shot = true;  // false: a step between screens (back to the launcher), not shown
};

// Call on a guest thread of the booted device (reads the model's flags).
std::vector<TourStop> TourRoute(int width, int height);
// The steps that choose the language at row `row` (1: the first) of the Language applet's
// wheel, counted from the language chosen when the walk begins: one drag a row, as a person
// turns the wheel, and back to the launcher.
std::vector<TourStop> LanguageStops(int width, int height, int row);

}  // namespace devsim
