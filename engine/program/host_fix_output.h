// The fix as applications see it: FixReport, its grading, the NMEA sentences and the
// device clock set from the first 3-D fix.
#pragma once

#include "engine/sentences/fix_report.h"
#include "engine/program/host_fix_view.h"

int Host_Build_FixReport(const HostFixView* view, FixReport* out);
// Result 1 when the fix was downgraded or rejected; *mode 1, 2 or 3.
int Host_Grade_Fix(const HostFixView* view, uint8_t* mode);
// Writes the epoch's sentence set, after a GGA and an RMC without a fix for each epoch just
// before it whose closing report was lost on the link (the time moved on by more than one
// interval).
void SendNmeaSentences();
// After a re-initialisation the next set has no gap before it.
void Host_Forget_Last_Set();
int Host_Set_Clock_From_Fix();
