// "ORB.BIN": 32 prediction records of 10688 bytes and the 512-byte index (lock 1).
// When the file does not open (or has the wrong size) a call creates a fresh file and does
// nothing else. Satellites are 1-32; other numbers do nothing and return 0.
#pragma once

#include <cstdint>

#include "engine/orb/orb_context.h"

struct OrbPredictionTrailer {
  int32_t start = 0;
  uint8_t days = 0;
  uint16_t arc_count = 0;
  uint8_t fitted = 0;  // 1 when the stored parameters come from a fit (none of the first nine 0.0)
};

int Orb_Pred_Create(OrbContext& ctx);
int Orb_Pred_Ensure(OrbContext& ctx);
// Replace (stored count 0 or new-fit record) or append; nothing is written when the total
// would exceed 40 arcs or 3 days.
int Orb_Pred_Write_Sv(OrbContext& ctx, int sv, const OrbPredictionRecord& record);
// Arc count, arcs and start time; 0 when unreadable or the stored count exceeds 40.
int Orb_Pred_Read_Sv(OrbContext& ctx, int sv, OrbPredictionRecord* record);
// Start, days and arc count (all 0 when the count is 0); 0 when unreadable or out of range.
int Orb_Pred_Read_Trailer(OrbContext& ctx, int sv, OrbPredictionTrailer* trailer);
int Orb_Pred_Write_Trailer(OrbContext& ctx, int sv, int32_t start, uint8_t days, uint16_t arc_count);
int Orb_Pred_Clear_All(OrbContext& ctx);
// The last arc, the MJD at which it starts and the fit parameters; 0 without arcs.
int Orb_Pred_Read_Last_Arc(OrbContext& ctx, int sv, OrbPredictionArc* arc, double* arc_start_mjd, double params[15]);
// Hours of prediction left per satellite at a week and second of week.
void Orb_Pred_Hours_Left(OrbContext& ctx, int week, int seconds, uint8_t hours[32]);
// Reads the index; a wrong magic word resets it (and writes it back).
int Orb_Index_Read(OrbContext& ctx, OrbIndex* index);
int Orb_Index_Write_Entry(OrbContext& ctx, int sv, const OrbIndexEntry& entry);
int Orb_Index_Write(OrbContext& ctx, const OrbIndex& index);

// In-memory prediction record.
void Orb_Pred_Clear(OrbPredictionRecord* record);
// Adds one arc (coefficients read from 3 rows of 12); 0 when 40 arcs are held.
int Orb_Pred_Add_Arc(OrbPredictionRecord* record, double epoch_mjd, const double coefficients[36]);
void Orb_Pred_Set_Params(OrbPredictionRecord* record, const double params[15]);

// Satellite mask "STDTESTIF.BIN": all enabled without the file, missing bytes disabled.
void Orb_Read_Sv_Mask(OrbContext& ctx);
