// The model file "ORBT000A": loading with full validation, day-table slices, withdrawal
// and the aged mark (all under lock 2).
#pragma once

#include "engine/orb/orb_context.h"

// Clears the model, then reads it; 1 when it was read, passed validation and its format
// number is 2454.
int Orb_Model_Load(OrbContext& ctx);
// Reads header, blocks 1-5 and the optional blocks 6 and 7, and checks the day-table
// header. 0 when the file does not open, is shorter than its header's offsets say, or a
// count or index in it is out of range; the model is then left clear.
int Orb_Model_Read(OrbContext& ctx);
// Reads the day-table records covering a GPS MJD into the day buffer; 1 on success.
int Orb_Model_Day_Slice(OrbContext& ctx, double mjd);
int Orb_Model_Load_Day(OrbContext& ctx, double mjd);
// Writes -1 into the format number (file and memory).
int Orb_Model_Withdraw(OrbContext& ctx);
// Writes 1 into the aged byte (file and memory).
int Orb_Model_Mark_Aged(OrbContext& ctx);
// Copies the reserve back into blocks 4 and 5.
void Orb_Model_Restore(OrbContext& ctx);
