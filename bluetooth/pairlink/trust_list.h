// The trusted (paired) phones: 12 records, newest first, kept in "pairedlist" and in a
// registry copy under HKLM\Platform\BtTrustList.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bluetooth/pairlink/bt_types.h"

namespace pairlink {

struct TrustList {
  std::array<PhoneData, kTrustListSize> slots{};
  int32_t count = 0;
};

// File text of the slots in use: "addr|name|pp|l\n"; '|', CR and LF inside fields become blanks.
std::string TrustListFileText(const TrustList& list);
// Fills the slots from file text: each line that is a whole entry, up to 12 (the rest are
// emptied). A line that is not (a damaged address, lines run together) is left out.
void ParseTrustListText(std::string_view text, TrustList* list);

bool LoadTrustListFile(TrustList* list);
bool SaveTrustListFile(const TrustList& list);
// Writes all twelve slots of the registry copy.
void WriteTrustListRegistry(const TrustList& list);
// Reads the registry copy back; the count is the number of leading slots with an address.
void ReadTrustListRegistry(TrustList* list);

// The profile character that a connecting profile id leaves ('\0' leaves it unchanged).
char LastProfileChar(int32_t profileId);

}  // namespace pairlink
