// The block that every process loading LumApi shares for the string service: one request
// and one reply of at most 511 UTF-16 units each, the server-running byte and the language.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ce/types.h"

inline constexpr size_t kStringFieldUnits = 512;  // 511 units and the terminator

struct StringServiceBlock {
  char16_t reply[kStringFieldUnits] = {};
  char16_t request[kStringFieldUnits] = {};
  std::atomic<uint8_t> serverRunning{0};
  // Request and reply serials (in what the layout leaves as padding): a client takes only
  // the reply to its own request, never a late answer to an earlier one.
  uint8_t requestSerial = 0;
  uint8_t replySerial = 0;
  uint8_t reserved = 0;
  int32_t language = -1;
};
static_assert(sizeof(std::atomic<uint8_t>) == 1);
static_assert(offsetof(StringServiceBlock, request) == 1024);
static_assert(offsetof(StringServiceBlock, serverRunning) == 2048);
static_assert(offsetof(StringServiceBlock, language) == 2052);
static_assert(sizeof(StringServiceBlock) == 2056);

StringServiceBlock& Lum_String_Block();

// The named mutex that guards the block's fields (held briefly by clients and the server).
inline constexpr char16_t kStringBlockMutexName[] = u"StringServiceBlock";

// Copies text into a 512-unit field, cut to 511 units, always terminated.
void Lum_Copy_String_Field(char16_t* field, const char16_t* text);
