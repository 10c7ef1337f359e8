// The properties screen's texts: duration, codec names and the rows of the two-column table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinolet {

// What the properties screen shows of an audio or video file.
struct MediaFileProperties {
  std::u16string firstText;
  std::u16string secondText;
  uint32_t durationMs = 0;
  int32_t fileSize = 0;
  bool videoPresent = false;
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  int32_t frameRate = 0;  // hundredths of a frame per second
  int32_t videoCodec = 0;
  bool audioPresent = false;
  int32_t audioFigure1 = 0;  // sample rate in Hz
  int32_t audioFigure2 = 0;  // bit rate in bits per second
  int32_t audioCodec = 0;
};

struct PropertyRow {
  int32_t labelId;  // language text of column 0
  std::u16string value;
  bool operator==(const PropertyRow&) const = default;
};

std::u16string FormatDuration(uint32_t ms);
std::u16string FormatFrameRate(int32_t hundredths);
std::u16string FormatPictureSize(int32_t width, int32_t height);
// Video codes first, then audio codes; "Unknown" for any other.
const char16_t* CodecName(uint32_t code);

std::vector<PropertyRow> PhotoPropertyRows(std::u16string_view path, int32_t width, int32_t height, int64_t fileSize);
std::vector<PropertyRow> MediaPropertyRows(const MediaFileProperties& info);

}  // namespace kinolet
