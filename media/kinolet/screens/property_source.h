// Gathers what the properties screen shows of one file: a photo's size through the photo
// plug-in, an audio or video file's figures through the preview plug-in.
#pragma once

#include <string>
#include <vector>

#include "media/kinolet/screens/property_texts.h"

namespace kinolet {

// The preview plug-in's record mapped to the screen's fields; cleared when it reports nothing.
MediaFileProperties GatherMediaProperties(const std::u16string& path);
// The table's rows for the file, by its media type (from the file-name extension).
std::vector<PropertyRow> GatherPropertyRows(const std::u16string& path);

}  // namespace kinolet
