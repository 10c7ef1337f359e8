// The length of an MP3 file from the Xing or VBRI header of its first frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mfc/cstring.h"

namespace tunedeck {

// Length in 100-ns units from the bytes that follow the ID3v2 tag (up to 4096), 0 when the
// first frame carries no usable header.
int64_t VbrLengthFromFrames(const uint8_t* data, size_t n);
// Reads the file: skips an ID3v2 tag, then VbrLengthFromFrames. 0 when none or unreadable.
int64_t readVbrHeader(const mfc::CString& path);

}  // namespace tunedeck
