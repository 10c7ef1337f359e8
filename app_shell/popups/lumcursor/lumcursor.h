// LumCursor: the shell's busy indicator, eight frames animated over a frozen copy of the
// screen, shown and hidden by WM_AP_CURSOR_SHOW and WM_AP_CURSOR_HIDE.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool LumCursor_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\LumCursor.exe");
