// devsim bt --fetch PATH: the phone's folders over the file-transfer profile. Lists the root and
// each folder on the way to PATH ('/' between the phone's folder names), fetches the file into
// "\MyFlashDisk\Music" or "\MyFlashDisk\Photo", and goes back to hands-free.
#pragma once

#include <ostream>
#include <string>

class CBT;

namespace devsim {

// False when a step failed (each step is printed).
bool RunFileTransfer(CBT& bt, const std::string& path, std::ostream& out);

}  // namespace devsim
