/*
 * Formats a report line into the aid input state, has it closed and counts it; without that state
 * nothing happens.
 */
#include "engine/store/core_report.h"

#include <cstdarg>
#include <cstdio>

#include "engine/store/aid_messages.h"

void Core_Put_Report(EngineContext* ctx, const char* fmt, ...) {
  AidInputState* in = ctx->aid_input;
  if (in == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  // Six bytes stay back for the closing checksum.
  std::vsnprintf(in->last_report, sizeof in->last_report - 6, fmt, ap);
  va_end(ap);
  Dbg_Close_Report(in->last_report, sizeof in->last_report);
  ++in->reports;
}
