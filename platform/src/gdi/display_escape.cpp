// Display driver contexts and their escapes, handed to the simulated display driver.
#include "ce/display_escape.h"
#include "ce/sim/hardware.h"
#include "platform/sim/device_state.h"

namespace ce {

// Opens a display context by driver name, matched against "DISPLAY" with ASCII case ignored and
// returned as a memory DC, and passes driver escapes on to the simulated device.
HDC CreateDC(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  if (driver == nullptr) return nullptr;
  const std::u16string_view asked(driver);
  constexpr std::u16string_view kDisplay = u"DISPLAY";
  if (asked.size() != kDisplay.size()) return nullptr;
  for (size_t i = 0; i < asked.size(); ++i) {
    char16_t c = asked[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kDisplay[i]) return nullptr;
  }
  return CreateCompatibleDC(nullptr);
}

int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int, LPSTR) {
  // A null handle gives -1 before the device is touched; the output arguments are not used.
  if (!dc) return -1;
  return sim::DisplayDriverEscape(*sim::Guest().device->facade, escape, input, inputSize);
}

}  // namespace ce
