// The navigation-data stage on the engine's records: the entries the run states call
// (epoch_stage_entries.h) mapped onto the navigation-message stage, the state-table
// refresh and the start-of-run restore of the navigation-data library.
#pragma once

#include "engine/stages/epoch_stage_entries.h"

struct CoreLinks;
struct NavStageEnv;
struct NavSubframeEntry;
struct DspSubframeSet;

// What the message stage reaches besides its own records, from the context.
void Nav_Fill_Stage_Env(EngineContext* ctx, SvAzElTable* az_el, NavStageEnv* env);

// The baseband's subframe entries as the stage's entries (new flag = present) and the
// new flags back once the stage has taken them.
void Nav_Load_Subframe_Entries(const DspSubframeSet* set, NavSubframeEntry* entries);
void Nav_Store_Subframe_Flags(const NavSubframeEntry* entries, DspSubframeSet* set);

// Host start-up and messages: the page-store time, the extended-ephemeris slot block and its masks.
void Nav_Sync_Page_Time(EngineContext* ctx);
void Nav_Clear_Store();
void Nav_Reset_Masks(EngineContext* ctx);
// Clears the per-epoch change word of the navigation-data store (after the epoch's trace).
void Nav_Clear_Change_Word(EngineContext* ctx);
