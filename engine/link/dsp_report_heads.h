// Reports whose frames have a length of their own: the status report that opens a burst, the
// channel measurement, subframe-time and navigation-word reports inside it and the timing report
// that closes it. A frame of one of them that lost a mark or a length byte on the line is not found
// by its marks, or reads a length no frame has, yet the five head bytes that came (the length's
// other byte and the id among them) still tell it, and its payload and check byte came whole.
#pragma once
#include <cstdint>

#include "engine/link/dsp_chan_mend.h"
#include "engine/link/dsp_frame_mend.h"
#include "engine/link/dsp_packet.h"

constexpr uint8_t kDspStatusChannel = 40;  // the status report that opens a burst
constexpr uint32_t kDspStatusPayload = 8;
constexpr uint8_t kDspSubframeTimeChannel = 42;
constexpr uint32_t kDspSubframeTimePayload = 5;
constexpr uint32_t kDspTimingPayload = 10;
// The last head place whose loss leaves such a frame unfound: its marks and its length.
constexpr uint32_t kDspHeadLostLast = 3;

struct DspFixedReport {
  uint8_t channel;
  uint32_t payload;
};
inline constexpr DspFixedReport kDspFixedReports[] = {
    {kDspChanMeasChannel, kDspChanMeasPayload}, {kDspSubframeTimeChannel, kDspSubframeTimePayload},
    {kDspNavWordChannel, kDspNavWordPayload},   {kDspStatusChannel, kDspStatusPayload},
    {kDspTimingChannel, kDspTimingPayload},
};

// The six head bytes of a report of `channel` as the baseband sends them; returns its frame
// length, or 0 (head untouched) when the channel's reports have no length of their own.
uint32_t Dsp_Report_Head(uint8_t channel, uint8_t head[kDspHeadBytes]);

// Which such report's head, less the byte at one of its places 0 to kDspHeadLostLast, the five
// bytes `came` are, given the byte before them: its channel, and the lost place in *lost; 0 when
// none. Five bytes of a whole head after its first mark are that head's own, not one that lost
// its mark.
uint8_t Dsp_Short_Head_Channel(uint8_t before, const uint8_t came[kDspHeadBytes - 1], uint32_t* lost);
