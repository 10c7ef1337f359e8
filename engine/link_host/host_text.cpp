// Text conversion and the report sink.
#include <cstring>

#include "engine/link/dbg_trace_cmd.h"
#include "engine/link_host/host_services_ce.h"

int Host_To_Wide(const char* text, char16_t* out, uint32_t capacity) {
  const size_t n = std::strlen(text);
  if (n + 1 > capacity) return 0;
  // The bound i <= n copies the terminator too. Going through uint8_t stops sign extension: byte
  // 0xE9 becomes U+00E9, not U+FFE9.
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<char16_t>(static_cast<uint8_t>(text[i]));
  return 1;
}

int Host_To_Narrow(const char16_t* text, char* out, uint32_t capacity) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  if (n + 1 > capacity) return 0;
  for (size_t i = 0; i <= n; ++i) out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return 1;
}

int Dbg_Put_Report(DspLink* link, const char* text) {
  char buf[260];
  const size_t n = std::strlen(text);
  if (n + 1 > sizeof buf) return -1;
  std::memcpy(buf, text, n + 1);
  // Closing works on the local copy, so the caller's text stays unchanged. A result of 0 ends the
  // call with nothing sent to the trace.
  if (Dbg_Close_Report(buf, sizeof buf) == 0) return 0;
  return Host_Write_Trace(link, buf, static_cast<uint32_t>(std::strlen(buf)));
}
