// Prediction of the next subframe of strong SVs for the baseband, from the page store.
#pragma once
#include <cstdint>

#include "engine/navdata/nav_page_store.h"

struct RxTime;

constexpr int32_t kPredMaxSvs = 11;
constexpr int32_t kPredPacketWords = 23;

// What the prediction reads of one baseband channel.
struct NavPredChan {
  uint8_t sv;      // 0: no SV on the channel
  uint8_t status;  // measurement status byte
  uint32_t track_count;
  uint16_t count16;
  uint8_t grade;         // channel grade 0-17
  int32_t period_count;  // 1.5 s periods of the code phase
  int32_t chip_count;    // chips within the period
  uint32_t ms_tick;      // the entry's millisecond tick
};

// One packet of command group 9.
struct NavPredPacket {
  uint16_t words[kPredPacketWords];
};

// Ten 24-bit data words to transmitted 30-bit words (data in bits 29-6,
// parity in 5-0); the HOW's last two bits are solved so that D29 = D30 = 0.
void Nav_Encode_Subframe(const uint32_t data24[10], uint32_t out30[10]);
// Up to 11 SVs (returned count); sv_chan receives each picked SV's channel.
int32_t Nav_Pick_Pred_SVs(const NavPredChan chans[16], const int8_t elevation[32], uint8_t picked[kPredMaxSvs],
                          uint8_t sv_chan[kPredMaxSvs]);
void Nav_Select_Pred_SVs(NavPageStore* ps, const NavPredChan chans[16], const uint8_t* picked, int32_t n,
                         uint8_t mode_on);
// Each DSP frame: returns the number of packets written (0 outside the window).
int32_t Nav_Send_Subframe_Prediction(NavPageStore* ps, const RxTime* rx, uint32_t tick, const NavPredChan chans[16],
                                     const int8_t elevation[32], uint8_t mode_on, NavPredPacket out[kPredMaxSvs]);
