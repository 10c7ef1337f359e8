// Report lines of the engine's host code ("$PNVQ013,..."), closed with their
// checksum and kept as the last report (the trace sink takes them from there).
#pragma once

#include "engine/base/engine_context.h"

__attribute__((format(printf, 2, 3))) void Core_Put_Report(EngineContext* ctx, const char* fmt, ...);

// Report number of the assistance and check lines.
inline constexpr int kCoreReportNo = 13;
