// A network assistance source for "devsim gps": from a RINEX navigation file, the "$PNVQ"
// assistance commands an application writes to the engine's port - the time of the device
// clock, an approximate position, the header's ionosphere and UTC parameters and the
// ephemerides valid at that time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testsupport/rinex_nav.h"

namespace devsim {

// Uncertainties sent with the time and the position: a device clock set from the network and a
// position of cell size.
inline constexpr double kAssistTimeUncMs = 2000.0;
inline constexpr double kAssistHorizontalUncM = 3000.0;
inline constexpr double kAssistVerticalUncM = 500.0;
// An ephemeris is sent when its toe lies within this of the time (half its 4 h fit interval).
inline constexpr double kAssistEphSpanS = 7200.0;

struct GpsAssistSet {
  std::vector<std::string> sentences;  // framed, in the order they are written
  std::vector<int> svs;                // the ephemerides' SVs
};

// Reads and checks an assistance file; false with a message when it cannot be read, has a
// malformed record or a value beyond its broadcast field, or holds no GPS ephemeris.
bool GpsAssist_Load(const std::string& path, RinexNavFile* out, std::string* error);

// "X,Y,Z" in metres, ECEF, near the Earth's surface; false with a message.
bool GpsAssist_Parse_Position(const std::string& text, double ecef[3], std::string* error);

// GPS seconds (since the GPS epoch) of a UTC time in ms since 1970: the file's leap seconds,
// else those in force then.
double GpsAssist_Gps_Seconds(int64_t utc_ms, const RinexNavHeader& header);

// The commands at GPS time gps_s: time, position (ecef may be null), ionosphere, UTC, then one
// ephemeris per SV valid then (and above the horizon when the position is given).
GpsAssistSet GpsAssist_Build(const RinexNavFile& nav, double gps_s, const double* ecef);

}  // namespace devsim
