// Navigation-message stage: subframes from the baseband become ephemerides,
// almanacs, health, ionosphere and UTC parameters in the navigation-data store.
#pragma once
#include <cstdint>

#include "engine/navdata/nav_data_store.h"
#include "engine/base/nav_records.h"
#include "engine/store/week_rollover.h"

struct RxTime;
struct NvImage;
struct AidStore;
struct EphSlotStore;
struct NavPageStore;

constexpr int32_t kNavSubframeEntries = 16;
constexpr uint16_t kIodNone = 256;
constexpr uint8_t kToaNone = 255;
constexpr uint8_t kEngineFlagPageCycle = 0x01;
constexpr uint8_t kEngineFlagCautious = 0x20;

// One channel's subframe as the baseband reported it (the layout of the link's
// subframe entry): new flag, SV, word-error mask (bit n: word n+1 failed parity).
struct NavSubframeEntry {
  uint8_t new_flag;
  uint8_t sv;
  uint16_t error_mask;
  SubframeWords sf;
};
static_assert(sizeof(NavSubframeEntry) == 44);

// A subframe 1-3 of an SV that came without its IOD word, kept until the SV's next subframe
// with an IOD word tells whether the issue changed since the one before it.
struct NavIodlessSubframe {
  uint8_t held;         // 1 while kept
  uint16_t iod_before;  // IOD of the SV's last subframe 1-3 with its IOD word before it
  uint32_t count;       // its own HOW count
  uint32_t tick;        // the baseband's ms tick at its arrival
  uint16_t error_mask;
  SubframeWords sf;
};

struct NavMsgState {
  uint16_t completed_iod[kNumSv][3];  // kIodNone = none
  uint8_t last_toa[kNumSv];           // kToaNone = none
  uint16_t current_iod[kNumSv];
  uint32_t words[kNumSv][24];         // subframes 1-3, words 3-10
  uint16_t received_mask[kNumSv][3];  // bit n-1: word n held and agreeing
  uint8_t complete[kNumSv][3];
  uint8_t fresh[kNumSv];      // complete set waiting to be committed
  uint8_t last_same[kNumSv];  // last completion repeated the completed IOD
  // HOW time (s of week) of the subframe 1 whose week word is held, kSf1TowNone = none: the
  // week word is the week that subframe was sent in.
  int32_t sf1_tow[kNumSv];
  // Each SV's last subframe 1-3 that came with its IOD word, and the subframes since that came
  // without theirs.
  uint8_t iod_seen[kNumSv];
  uint16_t iod_last[kNumSv];
  uint32_t iod_count[kNumSv];  // its HOW count
  uint32_t iod_tick[kNumSv];
  NavIodlessSubframe iodless[kNumSv][3];
};
constexpr int32_t kSf1TowNone = -1;

// The subframe being taken.
struct NavMsgWork {
  SubframeWords sf;
  uint8_t sv;
  uint16_t error_mask;
  uint8_t last_subframe_id;  // of the last subframe taken
  uint8_t last_page_sv_id;
};

// Inputs of the page-cycle tracking (test configuration).
struct NavPageCycleIn {
  double meas_time;     // channel measurement time, s of week
  uint32_t period;      // settings period value
  uint32_t fix_count;   // fix record's count
  uint8_t* rx_mode_on;  // receiver mode above level 0; cleared when the cycle resets
};

// What the stage reaches besides its own records.
struct DspNavDoubts;

struct NavStageEnv {
  NvImage* nv;
  AidStore* aid;          // null: no assistance
  EphSlotStore* slots;    // null: no extended ephemerides
  NavPageStore* pages;    // null: no collection for the prediction
  uint32_t dsp_tick;      // the baseband's current millisecond tick
  uint8_t* engine_flags;  // kEngineFlagCautious, kEngineFlagPageCycle
  uint8_t test_byte;
  WeekTrack* week_track;       // full week of a broadcast 10-bit week; null: resolved against reference_week
  int32_t reference_week;      // a 10-bit week resolves to the full week nearest this one
  const int8_t* elevation;     // 32 entries, degrees, -99 not computed; null: none computed
  NavPageCycleIn* page_cycle;  // null: no page-cycle tracking
  const DspNavDoubts* doubts;  // words the link holds in doubt between a few readings; null: none
};

// 1 when a subframe with HOW time how_tow (seconds of week) was sent in the week after the
// subframe 1 with HOW time sf1_tow that gave a set's week word, else 0 (and with no subframe 1
// time, kSf1TowNone).
int32_t Nav_Week_Turned(int32_t sf1_tow, int32_t how_tow);

// Whether a reading of word `word` (3-10) of subframe `subframe` (1-3), from a reception whose HOW
// gave count `count` (the next subframe's start, in 6 s), agrees with what the engine knows of it
// apart from that reception: 1 it agrees, 0 it is at odds, -1 nothing known tells. Told: the week
// of subframe 1 (word 3, bits 23-14) against the week the receiver's time gives the subframe's
// start. That week is known exactly, so a reading one week off is already at odds.
int32_t Nav_Judge_Doubt_Word(const RxTime* rx, int32_t subframe, int32_t word, uint32_t value, uint32_t count);

void Nav_Msg_Init_State(NavMsgState* st);
// After a restart that sees the same sky: the words of subframes 1-3 received so far are kept
// under their issues of data, to be completed by the words still missing; a set completed after
// the restart is taken as a new reception (committed), not as the same set seen again.
void Nav_Msg_Keep_Words(NavMsgState* st);
void Nav_Run_Msg_Stage(NavMsgState* st, NavMsgWork* work, NavSubframeEntry entries[kNavSubframeEntries],
                       const NavStageEnv* env, RxTime* rx, NavDataStore* nav);
// One subframe (in work) into the stage.
void Nav_Take_Subframe(NavMsgState* st, NavMsgWork* work, const NavStageEnv* env, RxTime* rx, NavDataStore* nav,
                       int64_t* now);
int32_t Nav_Assemble_Eph(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                         uint16_t error_mask, const SubframeWords* sf, int64_t* now);
// The same, the words filed under the IOD given (a subframe that came without its IOD word, under
// the IOD its frame's other subframes brought).
int32_t Nav_Assemble_Eph_Under(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                               uint16_t error_mask, const SubframeWords* sf, int32_t iod, int64_t* now);
void Nav_Commit_Eph(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
// 1 when the page is a new almanac (or repeats the toa of an unusable SV with good health).
int32_t Nav_Check_Alm_Page(NavMsgState* st, int32_t sv, const SubframeWords* sf, uint8_t usable, int32_t week,
                           int32_t* alm_week);
void Nav_Store_Alm(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int32_t sv, int32_t week,
                   const SubframeWords* sf, int64_t now);
void Nav_Apply_Health_1_24(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, const SubframeWords* sf,
                           int64_t now);
void Nav_Apply_Health_25_32(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, const SubframeWords* sf,
                            int64_t now);

// Common actions.
void Nav_Drop_Eph(NavMsgState* st, NavDataStore* nav, int32_t sv);
void Nav_Drop_Alm(NavMsgState* st, NavDataStore* nav, int32_t sv);
void Nav_Reset_IOD(NavMsgState* st, int32_t sv);
// Health arbitration: 1 when the SV may become usable.
int32_t Nav_Rule_A(NavMsgState* st, NavDataStore* nav, int32_t sv, int64_t now);
int32_t Nav_Rule_B(NavMsgState* st, NavDataStore* nav, int32_t sv, int64_t now);
// 5-bit health code of subframe 1 word 3 of a stored ephemeris.
uint32_t Nav_Eph_Health5(const RawEphRecord* rec);
void Nav_Write_Usable(const NavStageEnv* env, const NavDataStore* nav, int64_t now);
void Nav_Save_SV_Masks(const NavStageEnv* env, const NavDataStore* nav);
