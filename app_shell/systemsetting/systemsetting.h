// The settings applets Volume, Information, Language, Reset, Meridian and Brightness: six
// programs in the shell folder, each registered in a device's catalogue by its install call.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Volume_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Volume.exe");
bool Information_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Information.exe");
bool Language_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Language.exe");
bool Reset_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Reset.exe");
bool Meridian_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Meridian.exe");
bool Brightness_Install(ce::sim::Device& device, std::u16string_view path = u"\\ShellDisk\\Shell\\Brightness.exe");
// All six in the shell folder.
bool SystemSetting_InstallAll(ce::sim::Device& device);
