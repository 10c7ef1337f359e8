// Page store: every received subframe kept by kind, so that the complete next
// subframe of an SV can be predicted for the baseband; mirrored in the
// non-volatile image.
#pragma once
#include <cstdint>

#include "engine/navdata/nav_msg_stage.h"
#include "engine/base/nav_records.h"

struct NvImage;
struct RxTime;

constexpr uint8_t kPageNone = 255;
constexpr int32_t kPageWordBytes = 24;  // words 3-10, three bytes each, low byte first
constexpr int32_t kSpecialPages = 9;    // SV IDs 57, 62, 53, 54, 58, 59, 60, 61, then 55 (page 17)

struct NavPageWords {
  uint8_t b[kPageWordBytes];
};

// One SV's subframes 1-3 (the layout of a packed ephemeris).
struct NavEphCollection {
  int32_t time;
  NavPageWords sf[3];
};

struct NavAlmPageRec {
  int32_t time;
  uint8_t pad0[2];
  NavPageWords words;
  uint8_t pad1[2];
};
static_assert(sizeof(NavAlmPageRec) == 32);

struct NavPageStore {
  int32_t last_collect_time;
  uint16_t tlm_message;
  uint8_t alert_as_flags;
  NavEphCollection eph[kNumSv];
  uint8_t eph_present[kNumSv][3];
  uint8_t eph_block[kNumSv];  // two-hour block 0-83, kPageNone
  NavAlmPageRec alm[2][kNumSv];
  uint8_t set_toa[2];
  int32_t set_ref_time[2];
  uint8_t alm_set_index[kNumSv];
  NavPageWords special[kSpecialPages];
  uint8_t special_present[kSpecialPages];
  NavPageWords nmct[kNumSv];
  uint8_t nmct_present[kNumSv];
  NavPageWords utc[2];
  uint8_t utc_set_index[kNumSv];
  int32_t utc_ref_time[2];
  int32_t utc_recv_time[2];
  NavPageWords health_1_24;  // subframe 5 page 25
  uint8_t health_1_24_present;
  NavPageWords health_25_32;  // subframe 4 page 25
  uint8_t health_25_32_present;
  int32_t health_25_32_time;
  uint8_t pred_complete[kNumSv];
  uint8_t pred_selected[kNumSv];
  uint8_t armed;
};

// Index of a special page by SV ID (57, 62, 53, 54, 58, 59, 60, 61, 55), or -1.
int32_t Nav_Special_Page_Index(int32_t sv_id);
void Nav_Put_Page_Words(const SubframeWords* sf, NavPageWords* out);
void Nav_Get_Page_Words(const NavPageWords* in, uint32_t words[8]);

void Nav_Init_Page_Store(NavPageStore* ps);
// tick: the baseband's current millisecond tick.
void Nav_Collect_Pages(NavPageStore* ps, NvImage* nv, const RxTime* rx, int64_t now, uint32_t tick,
                       const NavSubframeEntry entries[kNavSubframeEntries]);
void Nav_Age_Page_Store(NavPageStore* ps, const RxTime* rx);
void Nav_Mark_Pred_Complete(NavPageStore* ps);
void Nav_Save_Page_Store(const NavPageStore* ps, NvImage* nv);
void Nav_Restore_Page_Store(NavPageStore* ps, const NvImage* nv);
// Start of run: clear, initialise, restore, arm.
void Nav_Restart_Page_Store(NavPageStore* ps, const NvImage* nv);

void Nav_Take_TLM(NavPageStore* ps, const SubframeWords* sf);
void Nav_Take_HOW_Flags(NavPageStore* ps, const SubframeWords* sf);
void Nav_Store_Eph_Subframe(NavPageStore* ps, int64_t now, int32_t k, int32_t sv, const SubframeWords* sf);
void Nav_Store_Alm_Page(NavPageStore* ps, const RxTime* rx, int64_t now, int32_t alm_sv, int32_t tx_sv,
                        const SubframeWords* sf);
void Nav_Store_Special_Page(NavPageStore* ps, int32_t sv_id, const SubframeWords* sf);
void Nav_Store_NMCT_Page(NavPageStore* ps, int32_t tx_sv, const SubframeWords* sf);
void Nav_Store_UTC_Page(NavPageStore* ps, const RxTime* rx, int64_t now, int32_t tx_sv, const SubframeWords* sf);
void Nav_Store_Health_Page_1_24(NavPageStore* ps, const SubframeWords* sf);
void Nav_Store_Health_Page_25_32(NavPageStore* ps, int64_t now, const SubframeWords* sf);
// Receiver time of week at the baseband tick (clock bias removed), with week carry.
void Nav_Rx_Time_At_Tick(const RxTime* rx, uint32_t tick, double* tow, int16_t* week);
