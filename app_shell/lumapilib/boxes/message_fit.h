// A box's message fitted to the room the box has: the preferred area while the text fits it,
// else an area grown about its centre up to the room, and where even the room is too small the
// folders of the path on the last line give way to "..." so that the file's own name stays whole.
#pragma once

#include <string>

#include "ce/gdi.h"

namespace lumbox {

struct FittedMessage {
  std::u16string text;
  ce::RECT area;
};

// dc: the message's font selected; format: DrawText's word-breaking format of the box.
FittedMessage FitMessage(ce::HDC dc, const std::u16string& text, const ce::RECT& preferred, const ce::RECT& room,
                         ce::UINT format);

}  // namespace lumbox
