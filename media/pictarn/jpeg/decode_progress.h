// CDecodeProgress: how the JPEG loader reports progress and learns of a cancel.
#pragma once

#include "ce/types.h"

namespace pictarn {

class CDecodeProgress {
 public:
  virtual ~CDecodeProgress() = default;
  // Non-zero to go on, zero to cancel.
  virtual ce::BOOL CheckCancel(int percent) = 0;
};

}  // namespace pictarn
