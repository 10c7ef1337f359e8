// The platform's package installer, as the layer stands it in: "\Windows\Wceload.exe
// [/options...] PACKAGE" takes the package cabinet, puts each member at the device path its
// manifest names and runs the package's "Setup.dll" hooks (loaded through the catalogue)
// around the copy. Every step is written to the debug log ("Wceload: ...").
#pragma once

#include <string>
#include <string_view>

namespace ce::sim {
class Device;
}

namespace wceload {

// The package path of a command line: the text after the leading "/..." options, with one
// pair of enclosing quotes removed; empty when there is none.
std::u16string PackageArgument(std::u16string_view commandLine);

}  // namespace wceload

bool Wceload_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\Windows\\Wceload.exe");
