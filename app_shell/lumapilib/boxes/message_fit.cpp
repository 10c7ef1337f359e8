/*
 * Fits a message by measuring it again and again with DrawText, from the mildest remedy to the
 * strongest. The preferred area is tried first, then an area as wide as the room, and last a text
 * whose final path loses characters until it fits. Nothing is drawn here: the caller gets back the
 * text to draw and the area to draw it in, and must draw with the same font and format for the
 * measurement to hold.
 */
#include "app_shell/lumapilib/boxes/message_fit.h"

#include <algorithm>

namespace lumbox {
namespace {

constexpr char16_t kEllipsis[] = u"...";

// DT_CALCRECT makes DrawText measure without drawing: it wraps at the given width and moves only
// the bottom down to the height needed.
int32_t TextHeight(ce::HDC dc, const std::u16string& text, int32_t width, ce::UINT format) {
  ce::RECT r{0, 0, width, 0};
  ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format | ce::DT_CALCRECT);
  return r.bottom - r.top;
}

// The area of `height` centred on the preferred one's middle, kept inside the room.
ce::RECT Grown(const ce::RECT& preferred, const ce::RECT& room, int32_t height) {
  // With the preferred area at 40 to 80, a room of 0 to 100 and a height of 90, the centred top is
  // (40 + 80 - 90) / 2 = 15; the clamp pulls it to 10, giving 10 to 100. The height is capped
  // first so that the clamp's upper limit can't fall below its lower one.
  const int32_t h = std::min<int32_t>(height, room.bottom - room.top);
  int32_t top = (preferred.top + preferred.bottom - h) / 2;
  top = std::clamp<int32_t>(top, room.top, room.bottom - h);
  return {room.left, top, room.right, top + h};
}

}  // namespace

FittedMessage FitMessage(ce::HDC dc, const std::u16string& text, const ce::RECT& preferred, const ce::RECT& room,
                         ce::UINT format) {
  const int32_t preferredHeight = preferred.bottom - preferred.top;
  if (TextHeight(dc, text, preferred.right - preferred.left, format) <= preferredHeight) return {text, preferred};
  const int32_t width = room.right - room.left;
  const int32_t roomHeight = room.bottom - room.top;
  const int32_t whole = TextHeight(dc, text, width, format);
  if (whole <= roomHeight) return {text, Grown(preferred, room, whole)};
  // The last line's path: its folders shortened from their end, the file's name kept.
  const size_t lineStart = text.rfind(u'\n') == std::u16string::npos ? 0 : text.rfind(u'\n') + 1;
  const size_t nameStart = text.rfind(u'\\');
  // A last line without a backslash has no path to shorten, so the text stays whole and the area
  // is capped at the room.
  if (nameStart == std::u16string::npos || nameStart < lineStart) return {text, Grown(preferred, room, whole)};
  const std::u16string head = text.substr(0, nameStart);
  const std::u16string name = text.substr(nameStart);  // with its separator
  // The test comes before the decrement, so keep runs from one less than the head's length down to
  // lineStart. For C:\a\b\file.txt the first try is C:\a\...\file.txt.
  for (size_t keep = head.size(); keep-- > lineStart;) {
    std::u16string shortened = head.substr(0, keep) + kEllipsis + name;
    const int32_t height = TextHeight(dc, shortened, width, format);
    if (height <= roomHeight) return {std::move(shortened), Grown(preferred, room, height)};
  }
  // Reached when even the shortest form is too tall, or when nothing stands before the separator;
  // Grown still holds the area inside the room.
  std::u16string bare = head.substr(0, lineStart) + kEllipsis + name;
  const int32_t height = TextHeight(dc, bare, width, format);
  return {std::move(bare), Grown(preferred, room, height)};
}

}  // namespace lumbox
