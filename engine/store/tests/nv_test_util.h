// Helpers shared by the store tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/store/nv_image.h"

// A freshly loaded, empty image (what the first start sees).
inline std::unique_ptr<NvImage> Make_Empty_Image() {
  auto nv = std::make_unique<NvImage>();
  Nv_Load_From_Bytes(nv.get(), nullptr, 0);
  Nv_Apply_Clear_Requests(nv.get());
  return nv;
}
