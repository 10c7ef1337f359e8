// A stored transmitter frequency in tenths of a MHz as the transmitter may take it: 76.0 to
// 108.0 MHz, anything else the default 76.0.
#pragma once

#include "ce/types.h"

namespace shell {

constexpr ce::DWORD kDefaultFmFrequency = 760;
constexpr ce::DWORD FmFrequencyInRange(ce::DWORD tenths) {
  return tenths >= 760 && tenths <= 1080 ? tenths : kDefaultFmFrequency;
}

}  // namespace shell
