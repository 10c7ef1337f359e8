// Words of a navigation-word report that its lost bytes left in doubt between a few readings.
// Words 3-10 of subframes 1-3 stay the same as long as the subframe's IOD word does, and the
// subframe comes again every 30 s: a word whose readings in two receptions under one IOD word
// have a single value in common is that value. What stays in doubt is kept, per SV and subframe,
// for the next reception.
#pragma once
#include <cstdint>

#include "engine/base/nav_records.h"
#include "engine/link/dsp_frame_mend.h"

constexpr uint32_t kDspNavDoubtValues = 4;  // readings of a word kept; more leave it unknown
constexpr uint32_t kDspNavDoubtSubframes = 3;

// Each word's distinct values over the readings that hold (count 0: the word is not in doubt, or
// it had more than kDspNavDoubtValues values or an unknown byte in some reading).
struct DspNavWordDoubt {
  uint8_t count[kDspNavWordCount];
  uint32_t values[kDspNavWordCount][kDspNavDoubtValues];
};

struct DspNavDoubtEntry {
  uint8_t used;
  uint32_t iod_word;   // the subframe's IOD word (24 data bits) when it came
  uint32_t tow_count;  // its HOW's TOW count
  DspNavWordDoubt doubt;
};

struct DspNavDoubts {
  DspNavDoubtEntry entries[kNumSv][kDspNavDoubtSubframes];
};

// plain: a descrambled navigation-word report read in part (its mask flags the words in doubt);
// doubt: the values its readings give those words. A flagged word whose values have exactly one
// in common with those kept from the SV's last reception of the subframe (under the same IOD word,
// at most two hours before) is put in place and its flag cleared; the words still in doubt are
// kept for the next reception. Returns the number of words settled.
int Dsp_Settle_Nav_Doubts(DspNavDoubts* doubts, uint8_t plain[kDspNavWordPayload], const DspNavWordDoubt& doubt);
