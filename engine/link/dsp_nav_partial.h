// A navigation-word report that lost one or two bytes on the baseband's line and that no single
// reading mends whole still carries words worth having: the words before the first lost byte
// stand in their places, those after it one or two places early. Every way the lost bytes can lie
// is tried; a reading holds when the report's rules hold wherever its bytes are known. Two lost
// payload bytes are tried with every pair of values the check byte allows (their XOR), each such
// reading whole and held to every rule. A word is kept when every reading that holds gives it,
// and gives it the same; the others are flagged in the report's word mask, as the baseband flags a
// word that failed its parity, and the navigation message takes the report word by word.
#pragma once
#include <cstdint>

#include "engine/link/dsp_frame_mend.h"
#include "engine/link/dsp_nav_doubt.h"

constexpr uint32_t kDspNavWordMostLost = 2;  // lost bytes a frame is read in part for

// The SV a channel tracked while the subframe of its navigation-word report came in (a channel
// tracks one SV at a time, and a subframe takes six seconds to arrive).
struct DspNavChannelSv {
  uint8_t channel;
  uint8_t sv;
};

// Reads in part a navigation-word frame that lost `lost` bytes (1 or 2) of its payload and check
// byte. head: its six head bytes; arrived: the kDspNavWordPayload + 1 - lost bytes that came in
// their place, scrambled as received. On 1, out holds the scrambled payload: the kept words, the
// others zero and flagged in the word mask (at least one data word kept; none flagged only when
// two bytes were lost, their check byte holds and every reading that holds is the one report). On
// 0 (not a navigation-word report's head, no reading holds, or its channel, SV, telemetry word or
// HOW is in doubt, or no word of 3-10 is certain) out is untouched.
// doubt, when given, gets the values the readings give each flagged word and the readings
// themselves side by side (see DspNavWordDoubt).
// count, when given, is the TOW count of another report of the frame's burst: a reading whose HOW
// gives another one is not the report sent, and is not among the readings.
// doubts, when given, holds the SVs' kept receptions (DspNavKeptFrame): when words 3-10 of a
// subframe 1-3 are in doubt, only the readings that are readings of the SV's kept reception of
// the subframe too count, if any are (then a report they leave whole is taken whole, one byte or
// two short alike). keep, when given, gets the frame as a kept reception (used 1) when its channel,
// SV, telemetry word and HOW are certain and a word of 3-10 stays in doubt (on 0 too), else is
// left as it was.
// tracked, when given, is the SV its channel tracked while the subframe came in: when the head is
// in doubt (its SV byte lost) and every reading that holds gives tracked's channel, only the
// readings of that SV count, if any do.
int Dsp_Read_Nav_Word_Frame_In_Part(const uint8_t head[6], const uint8_t* arrived, uint32_t lost,
                                    uint8_t out[kDspNavWordPayload], DspNavWordDoubt* doubt = nullptr,
                                    const uint32_t* count = nullptr, const DspNavDoubts* doubts = nullptr,
                                    DspNavKeptFrame* keep = nullptr, const DspNavChannelSv* tracked = nullptr);
