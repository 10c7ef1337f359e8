// A navigation-word report that lost one byte on the baseband's line. Such a frame reads one byte
// short: its CR LF stand one place early. The check byte (the XOR of head bytes 2-5 and the
// payload) still holds what the lost byte was: the XOR of every byte that arrived from the length
// on, check byte included, is that byte. Where it was is found by the report's own redundancy:
// the byte is tried at each place of the payload, and the frame is mended only when exactly one
// report comes out whose navigation words hold their parity.
#pragma once
#include <cstdint>

#include "engine/link/dsp_packet.h"

constexpr uint8_t kDspNavWordChannel = 43;   // channel of the navigation-word (subframe) report
constexpr uint32_t kDspNavWordPayload = 46;  // its payload bytes
// Its layout: the channel, the 16-bit word mask (bit n: word n + 1 flagged), the SV, two spare
// bytes, then the ten words of the subframe, four bytes each.
constexpr uint32_t kDspNavWordMaskAt = 1;
constexpr uint16_t kDspNavWordHowFlag = 0x2;  // the HOW's bit in the word mask
constexpr uint32_t kDspNavWordSvAt = 3;
constexpr uint32_t kDspNavWordsAt = 6;
constexpr uint32_t kDspNavWordCount = 10;
constexpr uint32_t kDspNavWordFrameLen = kDspNavWordPayload + kDspFrameOverhead;

// The byte lost from a frame whose payload place holds `n` bytes that arrived (the payload less
// one byte, then the check byte): the XOR of head bytes 2-5 and of those n bytes.
uint8_t Dsp_Lost_Byte(const uint8_t head[6], const uint8_t* arrived, uint32_t n);

// One reading of a short frame's payload place of n bytes: the lost byte put back at place `at`
// of the payload (at < n: the last byte that arrived is then the check byte), or at n the n bytes
// as they arrived (the check byte itself lost).
void Dsp_Short_Candidate(const uint8_t* arrived, uint32_t n, uint8_t lost, uint32_t at, uint8_t* out);

// Whether a descrambled navigation-word report holds together: a channel below 16, no word that
// the baseband flagged, an SV of 1-32, its spare bytes 4-5 and each word's bits 24-31 clear, the
// telemetry word's preamble, a subframe ID of 1-5, and the parity chain of its ten words (from
// D29* = D30* = 0 before the telemetry word) ending with D29 = D30 = 0 on the HOW and on word 10,
// whose two last data bits are chosen for that.
int Dsp_Nav_Word_Report_Holds(const uint8_t payload[kDspNavWordPayload]);

// The same rules on a reading of which only some bytes are known (known[i] != 0): each rule is
// checked where its bytes are known, the HOW's where it is whole, the parity chain from the
// telemetry word on as far as the words are whole.
int Dsp_Nav_Word_Reading_Holds(const uint8_t payload[kDspNavWordPayload], const uint8_t known[kDspNavWordPayload]);

// Whether a descrambled navigation-word report that came whole is the one sent, as far as its
// rules tell: those of Dsp_Nav_Word_Reading_Holds on the words the baseband did not flag, but for
// the code-on-L2 rule. Its check byte does not tell bytes inverted in pairs (a burst of line noise).
int Dsp_Nav_Word_Report_Sound(const uint8_t payload[kDspNavWordPayload]);

// A navigation-word frame that arrived one or two bytes short, kept as it came (scrambled): its
// head, the payload's place and the three bytes after it.
struct DspShortNavFrame {
  uint8_t head[kDspHeadBytes];
  uint8_t arrived[kDspNavWordPayload];
  uint8_t tail[3];
};
constexpr uint8_t kDspShortNavFrames = 8;

// The TOW count of a descrambled navigation-word report's HOW (the next subframe's start, in 6 s
// counts). Every SV's report of one burst is of the same subframe and gives the same count.
uint32_t Dsp_Nav_Word_Count(const uint8_t payload[kDspNavWordPayload]);

// Mends a navigation-word frame that ran one byte short. head: its six head bytes; arrived: the
// kDspNavWordPayload bytes read from its payload's place (the payload less its lost byte, then the
// check byte), scrambled as received; out may be arrived. On 1, out holds the whole scrambled payload and *check the
// frame's check byte; on 0 (the head is not a navigation-word report's, or no place or more than
// one mends it) out is left as it was. count, when given, is the TOW count of another report of
// the frame's burst: a reading whose HOW gives another one is not the report sent.
int Dsp_Mend_Nav_Word_Frame(const uint8_t head[6], const uint8_t* arrived, uint8_t out[kDspNavWordPayload],
                            uint8_t* check, const uint32_t* count = nullptr);
