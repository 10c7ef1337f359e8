// The fix as applications see it: FixReport, its grading, the NMEA sentences and the
// device clock set from the first 3-D fix.
#pragma once

#include "engine/sentences/fix_report.h"
#include "engine/program/host_fix_view.h"

int Host_Build_FixReport(const HostFixView* view, FixReport* out);
// Result 1 when the fix was downgraded or rejected; *mode 1, 2 or 3.
int Host_Grade_Fix(const HostFixView* view, uint8_t* mode);
int Host_Set_Clock_From_Fix();
