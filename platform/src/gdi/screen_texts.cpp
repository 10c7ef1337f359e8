// The texts that show on the screen and the faults of their layout.
#include <cstdio>

#include "ce/sim/screen.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce::sim {
namespace {

// Gives one line such as "OK" (4,2-20,14), with the ink rectangle as left,top-right,bottom.
std::string Describe(const ScreenText& t) {
  char where[64];
  std::snprintf(where, sizeof where, " (%d,%d-%d,%d)", static_cast<int>(t.ink.left), static_cast<int>(t.ink.top),
                static_cast<int>(t.ink.right), static_cast<int>(t.ink.bottom));
  std::string text = t.text;
  for (char& c : text) {
    // A line break in the text would split the fault message.
    if (c == '\n') c = ' ';
  }
  return "\"" + text + "\"" + where;
}

// Shared edges count as inside, so ink that just touches its frame is no fault.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

std::vector<ScreenText> ScreenTexts(Device& device) {
  gdi::State& g = gdi::Of(device.State());
  std::lock_guard lock(g.mu);
  std::vector<ScreenText> out;
  const gdi::Surface& screen = g.Screen().surface;
  // The marks are copied while g.mu is held, so the result stays usable when the screen changes
  // later.
  for (const gdi::TextMark& m : screen.marks.Showing(screen)) out.push_back(ScreenText{m.text, m.ink, m.frame});
  return out;
}

// Checks each text against its own frame and each pair for overlapping ink; an empty result means
// neither fault was found.
std::vector<std::string> TextLayoutFaults(const std::vector<ScreenText>& texts) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < texts.size(); ++i) {
    const ScreenText& a = texts[i];
    if (!Inside(a.ink, a.frame)) {
      char frame[64];
      std::snprintf(frame, sizeof frame, " (%d,%d-%d,%d)", static_cast<int>(a.frame.left),
                    static_cast<int>(a.frame.top), static_cast<int>(a.frame.right), static_cast<int>(a.frame.bottom));
      faults.push_back(Describe(a) + " runs out of its frame" + frame);
    }
    // Starting at i + 1 reports a pair once and never compares a text with itself.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const RECT both = gdi::Intersection(a.ink, texts[j].ink);
      // Texts that only share an edge have an empty intersection and pass.
      if (both.right > both.left && both.bottom > both.top) {
        faults.push_back(Describe(a) + " and " + Describe(texts[j]) + " overlap");
      }
    }
  }
  return faults;
}

}  // namespace ce::sim
