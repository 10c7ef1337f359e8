// Fuzz target: any bytes from the TV-out unit through the line reader and classifier.
#include <cstddef>
#include <cstdint>

#include "tvbridge/tvout_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvbridge::TvLineReader reader;
  for (size_t i = 0; i < size; ++i) {
    // A finished line carries its LF, so it may be one byte longer than the limit.
    if (reader.Push(data[i])) {
      const auto line = reader.Line();
      if (line.empty() || line.back() != '\n' || line.size() > tvbridge::kLineLimitBytes + 1) __builtin_trap();
      (void)tvbridge::ClassifyLine(line);
    }
  }
  if (size >= 4) {
    // Signed bytes times 8 give points from -1024 to 1016, many off the screen; 1 + 2n keeps both
    // sizes above zero.
    const int x = static_cast<int8_t>(data[0]) * 8, y = static_cast<int8_t>(data[1]) * 8;
    const std::string touch = tvbridge::TouchLine(tvbridge::kTouchDown, x, y, 1 + data[2] * 2, 1 + data[3] * 2);
    if (touch.size() != 10) __builtin_trap();
  }
  return 0;
}
