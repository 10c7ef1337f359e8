/*
 * Holds the string service's shared block and fills its fixed-size text fields.
 */
#include "app_shell/lumapilib/strings/string_service_block.h"

#include "ce/sim/process_local.h"

namespace {
ce::sim::SharedSection<StringServiceBlock> g_block;
}

StringServiceBlock& Lum_String_Block() { return g_block.Get(); }

void Lum_Copy_String_Field(char16_t* field, const char16_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    // Keeps one unit for the terminator: a text of 600 units stops at n = 511. A null text leaves
    // an empty field.
    while (n + 1 < kStringFieldUnits && text[n] != u'\0') {
      field[n] = text[n];
      ++n;
    }
  }
  field[n] = u'\0';
}
