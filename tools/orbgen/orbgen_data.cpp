/*
 * Loads the six reference tables of a data folder into one OrbData, which the model builder then
 * reads. ReadOrbData runs one reader per table in a fixed order and stops at the first that fails,
 * with the reason in *error. The readers share a pattern: take the file in as lines, pass over
 * blank and '#' lines, split the rest at white space and refuse a table that yields no rows. Two
 * of them also take meaning from '#' lines: the nutation sections and the gravity field's
 * reference radius. TaiMinusUtc is the lookup in the leap-second table once it is loaded.
 */
#include "tools/orbgen/orbgen_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orbgen {

namespace {

// Appends to *lines without clearing it. A file with CRLF ends keeps its '\r' on each line, which
// IsData counts as white space.
bool OpenLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    lines->push_back(line);
  }
  return true;
}

// The first character that is not white space decides, so an indented '#' line is a comment too.
bool IsData(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  return first != std::string::npos && line[first] != '#';
}

// The section headings are comment lines themselves, so they are tested before IsData would drop
// them. Both kinds of term go into one list, in file order.
bool ReadNutation(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  enum class Section { kNone, kLunisolar, kPlanetary, kOther } section = Section::kNone;
  for (const std::string& line : lines) {
    if (line.rfind("# SECTION LUNISOLAR", 0) == 0) {
      section = Section::kLunisolar;
      continue;
    }
    if (line.rfind("# SECTION PLANETARY", 0) == 0) {
      section = Section::kPlanetary;
      continue;
    }
    // Tested after the two known headings, which share this prefix. Rows of another section are
    // then skipped until a known heading follows.
    if (line.rfind("# SECTION", 0) == 0) {
      section = Section::kOther;
      continue;
    }
    if (!IsData(line) || section == Section::kNone || section == Section::kOther) {
      continue;
    }
    std::istringstream s(line);
    int j = 0;
    NutationTerm term;
    if (section == Section::kLunisolar) {
      int n[5];
      long long a = 0, at = 0, a2 = 0, b = 0, bt = 0, b2 = 0;
      if (!(s >> j >> n[0] >> n[1] >> n[2] >> n[3] >> n[4] >> a >> at >> a2 >> b >> bt >> b2)) {
        *error = "bad lunisolar line in " + path;
        return false;
      }
      // Multipliers 5 to 13, the planetary arguments, stay at zero for a lunisolar term.
      for (int k = 0; k < 5; ++k) {
        term.multiplier[k] = static_cast<int8_t>(n[k]);
      }
      term.coefficient = {static_cast<int32_t>(a), static_cast<int32_t>(at), static_cast<int32_t>(a2), 0,
                          static_cast<int32_t>(b), static_cast<int32_t>(bt), static_cast<int32_t>(b2), 0};
    } else {
      int n[14];
      long long ps = 0, pc = 0, es = 0, ec = 0;
      // A failed read leaves the stream failed, so the one test after the loop also catches a line
      // that is short or garbled in its multipliers.
      s >> j;
      for (int& v : n) {
        s >> v;
      }
      if (!(s >> ps >> pc >> es >> ec)) {
        *error = "bad planetary line in " + path;
        return false;
      }
      for (int k = 0; k < 14; ++k) {
        term.multiplier[k] = static_cast<int8_t>(n[k]);
      }
      // The columns run ps, pc, es, ec but the last two are stored as ec, es. The odd slots, which
      // hold at, b2-side and similar time terms for lunisolar rows, are zero here.
      term.coefficient = {static_cast<int32_t>(ps), 0, static_cast<int32_t>(pc), 0,
                          static_cast<int32_t>(ec), 0, static_cast<int32_t>(es), 0};
    }
    data->nutation.push_back(term);
  }
  if (data->nutation.empty()) {
    *error = "no nutation terms in " + path;
    return false;
  }
  return true;
}

bool ReadEop(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  for (const std::string& line : lines) {
    if (!IsData(line)) {
      continue;
    }
    std::istringstream s(line);
    EopRow row;
    if (!(s >> row.mjd >> row.xp >> row.yp >> row.ut1_utc >> row.dx >> row.dy)) {
      *error = "bad EOP line in " + path;
      return false;
    }
    // Days must rise strictly, so a repeated day is refused as well. The model builder relies on
    // this when it takes the last row as the latest.
    if (!data->eop.empty() && row.mjd <= data->eop.back().mjd) {
      *error = "EOP rows out of order in " + path;
      return false;
    }
    data->eop.push_back(row);
  }
  // The comma expression sets the message and then yields false, so an empty table gives both in
  // one return.
  return !data->eop.empty() || (*error = "no EOP rows in " + path, false);
}

bool ReadLeapSeconds(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  for (const std::string& line : lines) {
    if (!IsData(line)) {
      continue;
    }
    std::istringstream s(line);
    LeapSecond leap;
    std::string date;
    long long ntp = 0;
    // The date and the third column are read just to step over them to TAI - UTC.
    if (!(s >> leap.mjd >> date >> ntp >> leap.tai_utc)) {
      *error = "bad leap-second line in " + path;
      return false;
    }
    data->leap_seconds.push_back(leap);
  }
  return !data->leap_seconds.empty() || (*error = "no leap seconds in " + path, false);
}

// Terms come from the data lines, the reference radius from a comment line with "R_ref", where the
// number follows the next '='.
bool ReadGravity(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  for (const std::string& line : lines) {
    if (!IsData(line)) {
      const auto at = line.find("R_ref");
      if (at != std::string::npos) {
        std::istringstream s(line.substr(line.find('=', at) + 1));
        s >> data->gravity_radius;
      }
      continue;
    }
    std::istringstream s(line);
    GravityTerm g;
    if (!(s >> g.n >> g.m >> g.c >> g.s)) {
      *error = "bad gravity line in " + path;
      return false;
    }
    data->gravity.push_back(g);
  }
  // Written as a negated comparison so that NaN fails too. The bound also catches a radius given
  // in kilometres, such as 6378.1.
  if (data->gravity.empty() || !(data->gravity_radius > 6.0e6)) {
    *error = "no gravity field or reference radius in " + path;
    return false;
  }
  return true;
}

bool ReadOceanTides(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  for (const std::string& line : lines) {
    if (!IsData(line)) {
      continue;
    }
    std::istringstream s(line);
    OceanTideRow row;
    std::string doodson;
    double period = 0.0;
    for (int& m : row.multiplier) {
      s >> m;
    }
    // The doodson and period columns are read but not kept. A failure among the six multipliers
    // above shows up here as well.
    if (!(s >> doodson >> period >> row.xp_sin >> row.xp_cos >> row.yp_sin >> row.yp_cos >> row.ut1_sin >>
          row.ut1_cos)) {
      *error = "bad ocean-tide line in " + path;
      return false;
    }
    data->ocean_tides.push_back(row);
  }
  return !data->ocean_tides.empty() || (*error = "no ocean-tide rows in " + path, false);
}

bool ReadSatellites(const std::string& path, OrbData* data, std::string* error) {
  std::vector<std::string> lines;
  if (!OpenLines(path, &lines, error)) {
    return false;
  }
  for (const std::string& line : lines) {
    if (!IsData(line)) {
      continue;
    }
    std::istringstream s(line);
    SatelliteRow row;
    std::string prn, svn, block;
    if (!(s >> row.month >> prn >> svn >> block >> row.family >> row.mass_kg) || prn.size() < 2) {
      *error = "bad satellite line in " + path;
      return false;
    }
    // Skips the leading letter: "G05" becomes 5. The length test above guarantees a character
    // after it.
    row.prn = std::atoi(prn.c_str() + 1);
    data->satellites.push_back(row);
  }
  return !data->satellites.empty() || (*error = "no satellites in " + path, false);
}

}  // namespace

// An empty folder name means the current directory. *data is reset first, so after a failure it
// holds the tables read up to that point and must not be used as a whole.
bool ReadOrbData(const std::string& folder, OrbData* data, std::string* error) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  *data = OrbData{};
  return ReadNutation(base + "nutation_iau2000a.txt", data, error) && ReadEop(base + "eop_daily.txt", data, error) &&
         ReadLeapSeconds(base + "leap_seconds.txt", data, error) &&
         ReadGravity(base + "gravity_jgm3_12.txt", data, error) &&
         ReadOceanTides(base + "tidal_eop_142.txt", data, error) &&
         ReadSatellites(base + "gps_satellites.txt", data, error);
}

// The last row that applies wins, so the table must be in date order. With rows (41317, 10) and
// (41499, 11), MJD 41498.9 gives 10 and 41499.0 gives 11.
int32_t TaiMinusUtc(const std::vector<LeapSecond>& table, double mjd) {
  int32_t value = 0;
  for (const LeapSecond& leap : table) {
    if (mjd >= leap.mjd) {
      value = leap.tai_utc;
    }
  }
  return value;
}

}  // namespace orbgen
