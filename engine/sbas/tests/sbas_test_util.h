// Helpers shared by the SBAS tests: records from log lines and the data folder.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/sbas/sbas_msg.h"
#include "tools/testsupport/sbas_log.h"

inline SbasMsgRecord Record_From_Entry(const SbasLogEntry& e, uint32_t rx_time) {
  SbasMsgRecord r{};
  r.valid = 1;
  r.geo_prn = e.prn;
  r.rx_time = rx_time;
  r.type = e.type;
  SbasLog_Extract_Data(e, r.data);
  return r;
}

// A record from one log line; valid == 0 when the line does not parse.
inline SbasMsgRecord Record_From_Line(const std::string& line, uint32_t rx_time = 0) {
  SbasLogEntry e{};
  if (SbasLog_Parse_Line(line, &e) != 1) return SbasMsgRecord{};
  return Record_From_Entry(e, rx_time);
}

inline std::string Data_Path(const char* name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }
