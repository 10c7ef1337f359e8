// Fuzz target: any bytes through the decoder, every row pulled; errors are fine, crashes are not.
// The pool stays at its 64 MiB default, so huge progressive frames end with -233.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "media/pictarn/jpeg/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pictarn::CJpegMemoryStream stream(data, size);
  pictarn::CJpegDecoder decoder;
  try {
    decoder.Open(&stream);
    // Sequential pictures decode row by row; bound the work of a huge frame.
    if (static_cast<int64_t>(decoder.width()) * decoder.height() > 4096 * 4096) return 0;
    decoder.Start();
    const uint8_t* row = nullptr;
    int32_t length = 0;
    while (decoder.ReadRow(&row, &length) == 0) {}
  } catch (const std::exception&) {}
  return 0;
}
