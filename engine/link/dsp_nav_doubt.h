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
// Whole readings of a report kept side by side; with more, none are kept. A word's values alone lose
// which values came together: a byte lost at the end of subframe 3 left words 9 and 10 between two
// readings, the one whose IOD byte was the SV's issue and the other with that byte in word 9.
constexpr uint32_t kDspNavDoubtReadings = 8;
constexpr uint32_t kDspNavDataWords = 8;  // words 3-10 of a reading

// Each word's distinct values over the readings that hold (count 0: the word is not in doubt, or
// it had more than kDspNavDoubtValues values or an unknown byte in some reading), and the distinct
// readings that hold, words 3-10 of each (reading_count 0: more than kDspNavDoubtReadings).
struct DspNavWordDoubt {
  uint8_t count[kDspNavWordCount];
  uint32_t values[kDspNavWordCount][kDspNavDoubtValues];
  uint8_t reading_count;
  uint32_t readings[kDspNavDoubtReadings][kDspNavDataWords];
};

struct DspNavDoubtEntry {
  uint8_t used;
  uint8_t iod_in_doubt;  // the IOD word was itself in doubt: iod_word is not known, only the readings
  uint32_t iod_word;     // the subframe's IOD word (24 data bits) when it came
  uint32_t tow_count;    // its HOW's TOW count
  DspNavWordDoubt doubt;
};

// A reception of subframe 1-3 that lost one or two bytes and left words 3-10 in doubt, kept as it
// came for the SV's next reception of the subframe: the words of both are the same as long as the
// issue is, and a reading of the next one is the one sent only when it is a reading of this one
// too (what came of this one is what the reading, under this one's head, telemetry word and HOW,
// would have sent, less `lost` bytes). Two receptions whose lost bytes lie apart seldom share more
// than the reading sent.
constexpr uint32_t kDspNavKeptStart = kDspNavWordsAt + 8;  // the report's bytes before word 3
struct DspNavKeptFrame {
  uint8_t used;
  uint8_t lost;                         // bytes of its payload and check byte lost: 1 or 2
  uint32_t count;                       // its HOW's TOW count
  uint8_t head[kDspHeadBytes];          // its six head bytes
  uint8_t arrived[kDspNavWordPayload];  // the kDspNavWordPayload + 1 - lost bytes that came, scrambled
  uint8_t start[kDspNavKeptStart];      // its channel, word mask, SV, spare bytes, telemetry word and HOW, descrambled
};

// A reception serves the SV's receptions of the next two hours (an issue is broadcast for about as long).
constexpr uint32_t kDspNavDoubtMostCounts = 7200 / 6;

struct DspNavDoubts {
  DspNavDoubtEntry entries[kNumSv][kDspNavDoubtSubframes];
  DspNavKeptFrame kept[kNumSv][kDspNavDoubtSubframes];
};

// The SV's kept reception of the subframe that a reception of the SV's subframe `subframe` (1-3)
// with TOW count `count` may be read against: one that came before it (at most two hours), and for
// subframe 1 in the same week (its word 3 holds the week); null when there is none.
const DspNavKeptFrame* Dsp_Nav_Kept_Frame(const DspNavDoubts* doubts, uint32_t sv, uint32_t subframe, uint32_t count);
// Keeps a reception (used 1) as its SV's kept one of its subframe, in place of the one before; one
// of subframe 4 or 5 is not kept.
void Dsp_Keep_Nav_Frame(DspNavDoubts* doubts, const DspNavKeptFrame& frame);

// plain: a descrambled navigation-word report read in part (its mask flags the words in doubt);
// doubt: the values its readings give those words. A flagged word whose values have exactly one
// in common with those kept from the SV's last reception of the subframe (under the same IOD word,
// at most two hours before) is put in place and its flag cleared; the words still in doubt are
// kept for the next reception, with the report's readings. A report whose IOD word is in doubt
// settles nothing here; it is kept with iod_in_doubt set, its readings for the navigation message,
// which knows the SV's issue from the subframes around it. Returns the number of words settled.
int Dsp_Settle_Nav_Doubts(DspNavDoubts* doubts, uint8_t plain[kDspNavWordPayload], const DspNavWordDoubt& doubt);
