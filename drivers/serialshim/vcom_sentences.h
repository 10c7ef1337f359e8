// Sentences the driver writes by itself: the no-fix set an application finds on opening
// the port, and the "$PNVQ" commands it injects to the engine.
#pragma once

#include <cstddef>

// GGA, GSA, RMC and VTG without a fix, concatenated, written as one block on a client open.
// Every field a reader takes for a fix is empty (position, altitude, satellites used, dilutions,
// speed, course), and so are the time and date: the driver does not know the time, and a client
// that opens while the engine runs must not see its clock jump back to 1980.
extern const char kVcomCannedNoFix[];
inline constexpr size_t kVcomCannedNoFixLen = 106;

// Bodies of the injected commands (from "$" up to, not including, "*").
inline constexpr const char* kVcomCmdWakeBody = "$PNVQ291,0";   // on client open
inline constexpr const char* kVcomCmdRestartBody = "$PNVQ101";  // on power-up

// Completes body with "*", the two upper-case hexadecimal digits of the exclusive-or of the
// bytes between "$" and "*", and CR LF. Returns the sentence length, or 0 (out untouched)
// when it does not fit in cap bytes or the body does not start with "$".
size_t Vcom_Frame_Sentence(const char* body, char* out, size_t cap);
