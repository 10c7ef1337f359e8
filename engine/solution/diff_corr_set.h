// Per-channel differential corrections of one epoch.
#pragma once
#include <cstdint>

constexpr int POS_NUM_CHAN = 16;

struct DiffCorrSet {
    int16_t station;                 // reference station id (0 with SBAS)
    uint16_t age[POS_NUM_CHAN];      // 0.1 s
    uint8_t pr_flag[POS_NUM_CHAN];   // 1 correction present, 2 SBAS without its ionospheric term
    uint8_t rr_flag[POS_NUM_CHAN];
    float pr_corr[POS_NUM_CHAN];     // m
    float pr_var[POS_NUM_CHAN];      // m^2
    float rr_corr[POS_NUM_CHAN];     // m/s
    float rr_var[POS_NUM_CHAN];      // m^2/s^2
};
