// Steps of the navigation-message stage that do not come from received
// subframes: drops, ageing, intake from assistance and from the store of
// extended ephemerides, and the page-cycle tracking of the test configuration.
#pragma once
#include <cstdint>

#include "engine/navdata/nav_msg_stage.h"

void Nav_Age_Data(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now, uint32_t tick_ms);
// Drops each broadcast set whose toc lies further before now than half its fit interval (2 h,
// 3 h with the fit flag): a set kept from an earlier run whose satellite sends a newer one.
void Nav_Drop_Past_Fit(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Drop_Requested(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav);
void Nav_Take_Aiding(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Take_Eph_Aid(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Take_Alm_Aid(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Take_Iono_Aid(const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Take_UTC_Aid(const NavStageEnv* env, NavDataStore* nav, int64_t now);
void Nav_Take_Ext_Eph(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now);
// Remaining life of an ephemeris in seconds.
int64_t Nav_Get_Eph_Life(int64_t now, const RawEphRecord* rec);
void Nav_Track_Page_Cycle(NavMsgWork* work, const NavStageEnv* env, NavDataStore* nav);
