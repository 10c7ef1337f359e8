// A contact sheet of every picture of the image at its size, grouped by folder, each with
// its name, size and background mode; alpha pictures over a checkerboard.
#pragma once

#include <vector>

#include "tools/imagegen/src/canvas.h"
#include "tools/imagegen/src/image_builder.h"
#include "tools/imagegen/src/picture.h"

namespace imagegen {

Canvas ComposeGallery(const std::vector<NamedPicture>& pictures, Fonts& fonts);

}  // namespace imagegen
