// The table of the player's 170 numbered registry parameters.
#pragma once

#include <cstdint>

namespace kinolet {

struct RegParam {
  int32_t number;
  const char16_t* product;
  const char16_t* section;
  const char16_t* name;
};

// Null outside the table.
const RegParam* FindRegParam(int32_t number);

}  // namespace kinolet
