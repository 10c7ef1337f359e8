// Error codes of the JPEG decoder and the fault that carries one inside the decoder.
#pragma once

#include <cstdint>

namespace pictarn {

// Text of the exception every decode error ends with.
inline constexpr const char* kJpegDecodeFailed = "JPEG decode failed.";

enum JpegErrorCode : int16_t {
  kJpegOk = 0,
  kJpegHuffmanCountsTooLarge = -200,
  kJpegHuffmanSlotInvalid = -201,
  kJpegHuffmanSegmentShort = -202,
  kJpegQuantSegmentLength = -203,
  kJpegQuantTableNumber = -204,
  kJpegPrecision = -205,
  kJpegHeight = -206,
  kJpegWidth = -207,
  kJpegTooManyComponents = -208,
  kJpegFrameLength = -209,
  kJpegSegmentLength = -210,
  kJpegRestartLength = -211,
  kJpegScanHeader = -212,
  kJpegScanComponent = -213,
  kJpegArithmetic = -215,
  kJpegUnexpectedMarker = -216,
  kJpegNoStartOfImage = -217,
  kJpegFrameType = -218,
  kJpegQuantSegmentShort = -219,
  kJpegPoolSlots = -221,
  kJpegNoQuantTable = -222,
  kJpegNoHuffmanTable = -223,
  kJpegComponentCount = -225,
  kJpegSampling = -226,
  kJpegCorruptData = -227,
  kJpegRestartMarker = -228,
  kJpegBlockRange = -229,
  kJpegProgressiveParameters = -230,
  kJpegSuccessiveApproximation = -231,
  kJpegNoData = -232,
  kJpegOutOfMemory = -233,
};

// Raised by the decoder's parts; the decoder turns it into its error code and exception.
struct JpegFault {
  JpegErrorCode code;
};

[[noreturn]] inline void RaiseJpegFault(JpegErrorCode code) { throw JpegFault{code}; }

}  // namespace pictarn
