/*
 * Turns observation file text into epochs of per-satellite values and looks values up by kind.
 * Rinex_Parse_Obs runs a Parser, which splits the text into lines, reads the header for the
 * version and type lists, then reads epochs with EpochV2 or EpochV3. They share the line index
 * at_: an epoch method that returns true has moved it past what it read, one that returns false
 * has left it in place, and Run then skips that one line. Rinex_Obs_Get finds a value's column
 * through the header's type lists.
 */
#include "tools/testsupport/rinex_obs.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/timegeo/gps_time.h"

namespace {

constexpr int kMaxSats = 200;  // per epoch; more is taken for a damaged count
constexpr int kMaxTypes = 60;  // per system
// Unix time of 1980-01-06 00:00, where GPS weeks start.
constexpr int64_t kGpsEpochUnix = 315964800;

// A field that starts past the end of a short line comes back empty, as substr would throw there.
std::string Field(const std::string& line, size_t pos, size_t len) {
  if (pos >= line.size()) return std::string();
  return line.substr(pos, len);
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

bool Blank(const std::string& s) { return Trim(s).empty(); }

// A number in a fixed column; false when blank or not a number.
bool Num(const std::string& line, size_t pos, size_t len, double* v) {
  const std::string t = Trim(Field(line, pos, len));
  // A blank field is a failure here, not 0, which lets ParseValue tell a missing observation from
  // a zero one. On failure *v is left untouched.
  if (t.empty()) return false;
  std::string u = t;
  for (char& c : u)
    if (c == 'D' || c == 'd') c = 'E';
  char* end = nullptr;
  const double d = std::strtod(u.c_str(), &end);
  if (end == u.c_str() || *end != '\0' || !std::isfinite(d)) return false;
  *v = d;
  return true;
}

// A whole number in a fixed column; false when blank, not whole or out of [lo, hi].
bool Int(const std::string& line, size_t pos, size_t len, int lo, int hi, int* v) {
  const std::string t = Trim(Field(line, pos, len));
  // Nine characters at most keep the number within int. A value such as "1.5" fails below because
  // strtol stops at the point.
  if (t.empty() || t.size() > 9) return false;
  char* end = nullptr;
  const long n = std::strtol(t.c_str(), &end, 10);
  if (*end != '\0' || n < lo || n > hi) return false;
  *v = static_cast<int>(n);
  return true;
}

std::string Label(const std::string& line) { return Trim(Field(line, 60, 20)); }

// Civil GPS time to week and seconds of week; false for an impossible date.
bool ToGps(int y, int mo, int d, int h, int mi, double s, int* week, double* sow) {
  // Hour 24 and seconds up to just under 61 are let through, for midnight written as 24:00 and for
  // a leap second.
  if (y < 1980 || y > 2200 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 ||
      !(s >= 0.0 && s < 61.0))
    return false;
  CivilTime c{};
  c.year = y;
  c.month = mo;
  c.day = d;
  // Hours and minutes are added to the day's midnight by hand, so hour 24 adds 86400 and gives
  // 00:00 of the next day.
  const int64_t gps = Time_Civil_To_Unix(&c) + h * 3600 + mi * 60 - kGpsEpochUnix;
  // The year check lets in the first five days of January 1980, which lie before the GPS epoch.
  if (gps < 0) return false;
  *week = static_cast<int>(gps / 604800);
  *sow = static_cast<double>(gps % 604800) + s;
  return true;
}

// "G 3", "G03", " 3" (system from the file), "S29". False when not a satellite.
bool ParseSat(const std::string& id, char file_system, char* system, int* prn) {
  if (id.size() < 3) return false;
  char s = id[0];
  // A blank letter takes the file's system; in a mixed file or one with no system given it means
  // GPS.
  if (s == ' ') s = (file_system == 'M' || file_system == ' ') ? 'G' : file_system;
  if (std::string("GRSECJI").find(s) == std::string::npos) return false;
  int n = 0;
  bool digit = false;
  for (int i = 1; i < 3; ++i) {
    const char c = id[static_cast<size_t>(i)];
    // Blanks may only lead: "G 3" gives 3, while "G3 " is refused by the digit test below.
    if (c == ' ' && !digit) continue;
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    digit = true;
  }
  if (!digit || n < 1) return false;
  *system = s;
  *prn = n;
  return true;
}

// One 16-column observation field.
RinexObsValue ParseValue(const std::string& line, size_t pos) {
  // The two flag characters are read even when the value is blank; present tells whether there is
  // a value.
  RinexObsValue v;
  double d = 0.0;
  if (Num(line, pos, 14, &d)) {
    v.value = d;
    v.present = true;
  }
  const std::string lli = Field(line, pos + 14, 1);
  const std::string ss = Field(line, pos + 15, 1);
  if (!lli.empty() && lli[0] >= '0' && lli[0] <= '7') v.lli = static_cast<uint8_t>(lli[0] - '0');
  if (!ss.empty() && ss[0] >= '0' && ss[0] <= '9') v.strength = static_cast<uint8_t>(ss[0] - '0');
  return v;
}

class Parser {
 public:
  // All lines are kept so the epoch methods can look ahead and refuse an epoch without having lost
  // their place. Line ends are stripped here, as Trim removes spaces only.
  Parser(const std::string& text, RinexObsFile* out) : out_(out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      lines_.push_back(line);
    }
  }

  bool Run(std::string* error) {
    if (!Header(error)) return false;
    while (at_ < lines_.size()) {
      const std::string& line = lines_[at_];
      if (Blank(line)) {
        ++at_;
        continue;
      }
      if (!(v3_ ? EpochV3() : EpochV2())) {
        ++out_->skipped_lines;
        ++at_;
      }
    }
    return true;
  }

 private:
  // RINEX 2 has one list for all systems, so system is ignored there. A null result means no
  // values can be read for that system.
  const RinexObsTypes* TypesOf(char system) const {
    const std::vector<RinexObsTypes>& t = out_->header.types;
    if (!v3_) return t.empty() ? nullptr : &t[0];
    for (const RinexObsTypes& x : t)
      if (x.system == system) return &x;
    return nullptr;
  }

  // Applies one header line; false on END OF HEADER.
  bool HeaderLine(const std::string& line) {
    RinexObsHeader& h = out_->header;
    const std::string label = Label(line);
    if (label == "END OF HEADER") return false;
    if (label == "RINEX VERSION / TYPE") {
      double v = 0.0;
      if (Num(line, 0, 9, &v)) h.version = v;
      const std::string sys = Field(line, 40, 1);
      if (!sys.empty() && sys[0] != ' ') h.file_system = sys[0];
    } else if (label == "MARKER NAME") {
      h.marker = Trim(Field(line, 0, 60));
    } else if (label == "APPROX POSITION XYZ") {
      double p[3];
      // The position is stored only when all three coordinates parse.
      if (Num(line, 0, 14, &p[0]) && Num(line, 14, 14, &p[1]) && Num(line, 28, 14, &p[2])) {
        for (int i = 0; i < 3; ++i) h.position[i] = p[i];
        h.has_position = true;
      }
    } else if (label == "INTERVAL") {
      double v = 0.0;
      if (Num(line, 0, 10, &v) && v > 0.0 && v < 86400.0) h.interval = v;
    } else if (label == "TIME OF FIRST OBS") {
      int y, mo, d, hh, mi;
      double s;
      if (Int(line, 0, 6, 1980, 2200, &y) && Int(line, 6, 6, 1, 12, &mo) && Int(line, 12, 6, 1, 31, &d) &&
          Int(line, 18, 6, 0, 24, &hh) && Int(line, 24, 6, 0, 59, &mi) && Num(line, 30, 13, &s) &&
          ToGps(y, mo, d, hh, mi, s, &h.first_week, &h.first_sow))
        h.has_first = true;
    } else if (label == "# / TYPES OF OBSERV") {
      // Count in columns 1-6 on the first line; continuation lines leave it blank.
      int n = 0;
      // A line with a count starts the list afresh; one without adds to it. With 12 types the
      // first line takes 9 and leaves pending_types_ at 3 for the next.
      if (Int(line, 0, 6, 0, kMaxTypes, &n)) {
        h.types.assign(1, RinexObsTypes{});
        h.types[0].system = ' ';
        pending_types_ = n;
      }
      if (!h.types.empty()) {
        for (int i = 0; i < 9 && pending_types_ > 0; ++i) {
          const std::string code = Trim(Field(line, 6 + 6 * static_cast<size_t>(i), 6));
          if (code.empty()) break;
          h.types[0].codes.push_back(code);
          --pending_types_;
        }
      }
    } else if (label == "SYS / # / OBS TYPES") {
      const std::string sys = Field(line, 0, 1);
      int n = 0;
      if (!sys.empty() && sys[0] != ' ' && Int(line, 3, 3, 0, kMaxTypes, &n)) {
        RinexObsTypes t;
        t.system = sys[0];
        // A second list for the same system replaces the first. The new one goes to the back,
        // because continuation lines carry no system letter and add to types.back().
        for (auto it = h.types.begin(); it != h.types.end(); ++it)
          if (it->system == t.system) {
            h.types.erase(it);
            break;
          }
        h.types.push_back(t);
        pending_types_ = n;
      }
      if (!h.types.empty()) {
        // Up to 13 codes a line, each three characters in a step of four columns.
        for (int i = 0; i < 13 && pending_types_ > 0; ++i) {
          const std::string code = Trim(Field(line, 7 + 4 * static_cast<size_t>(i), 3));
          if (code.empty()) break;
          h.types.back().codes.push_back(code);
          --pending_types_;
        }
      }
    }
    return true;
  }

  bool Header(std::string* error) {
    if (lines_.empty() || Label(lines_[0]) != "RINEX VERSION / TYPE") {
      *error = "not a RINEX file (no RINEX VERSION / TYPE line)";
      return false;
    }
    bool ended = false;
    while (at_ < lines_.size()) {
      const std::string& line = lines_[at_++];
      if (!HeaderLine(line)) {
        ended = true;
        break;
      }
    }
    const RinexObsHeader& h = out_->header;
    // These checks wait until the header has been read, since the version comes from HeaderLine.
    if (Field(lines_[0], 20, 1) != "O") {
      *error = "not an observation file";
      return false;
    }
    if (h.version < 2.0 || h.version >= 4.0) {
      *error = "unsupported RINEX version";
      return false;
    }
    if (!ended) {
      *error = "no END OF HEADER";
      return false;
    }
    // Run and TypesOf choose by v3_, so it must be set before the first epoch is read.
    v3_ = h.version >= 3.0;
    bool any = false;
    for (const RinexObsTypes& t : h.types) any = any || !t.codes.empty();
    if (!any) {
      *error = "no observation types in the header";
      return false;
    }
    return true;
  }

  // Reads one satellite's values, starting at column `pos` of line `at_`, `per_line` fields a line.
  void Values(const RinexObsTypes* types, size_t first_pos, size_t per_line, RinexObsSat* sat) {
    // No type list means no values, but the satellite itself can still be stored.
    const size_t n = types == nullptr ? 0 : types->codes.size();
    // Sized before reading, so if the lines run out the remaining values stay at their defaults
    // and the columns still match the type list.
    sat->values.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && per_line != 0 && i % per_line == 0) ++at_;
      if (at_ >= lines_.size()) return;
      // per_line 0 means all fields stand on one line after first_pos. With 5 a line, value 7 is
      // on the second line at column 16 * 2 = 32.
      const size_t pos = per_line == 0 ? first_pos + 16 * i : 16 * (i % per_line);
      sat->values[i] = ParseValue(lines_[at_], pos);
    }
  }

  void Store(RinexObsEpoch&& e) {
    if (e.flag == 0 || e.flag == 1 || e.flag == 6) out_->epochs.push_back(std::move(e));
  }

  // Event records: the following lines are header lines or comments.
  void Event(int count) {
    ++out_->event_records;
    // These go through the same HeaderLine as the header, so a new type list applies to the epochs
    // that follow. Its result is ignored, so END OF HEADER does not stop the count.
    for (int i = 0; i < count && at_ < lines_.size(); ++i) HeaderLine(lines_[at_++]);
  }

  bool EpochV2() {
    const std::string& line = lines_[at_];
    int flag = 0, n = 0;
    if (!Int(line, 28, 1, 0, 6, &flag) || !Int(line, 29, 3, 0, 999, &n)) return false;
    RinexObsEpoch e;
    e.flag = flag;
    int yy;
    // The time is read here but demanded only after the event check, so an event record with a
    // blank time is still accepted.
    const bool timed = Int(line, 1, 2, 0, 99, &yy) && Int(line, 4, 2, 1, 12, &e.month) &&
                       Int(line, 7, 2, 1, 31, &e.day) && Int(line, 10, 2, 0, 24, &e.hour) &&
                       Int(line, 13, 2, 0, 59, &e.minute) && Num(line, 15, 11, &e.second);
    if (flag >= 2 && flag <= 5) {
      ++at_;
      Event(n);
      return true;
    }
    // A count above kMaxSats refuses the epoch, so Run moves on by one line instead of swallowing
    // many.
    if (!timed || n > kMaxSats) return false;
    e.year = yy < 80 ? 2000 + yy : 1900 + yy;
    if (!ToGps(e.year, e.month, e.day, e.hour, e.minute, e.second, &e.week, &e.sow)) return false;
    double clk = 0.0;
    if (Num(line, 68, 12, &clk)) {
      e.has_clock = true;
      e.clock_offset = clk;
    }
    // Satellite list: 12 a line, continuation lines indented to column 33.
    std::vector<std::string> ids;
    size_t row = at_;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && i % 12 == 0) ++row;
      // at_ has not moved yet, so an epoch cut off inside its satellite list can be refused with
      // the index intact.
      if (row >= lines_.size()) return false;
      ids.push_back(Field(lines_[row], 32 + 3 * static_cast<size_t>(i % 12), 3));
    }
    at_ = row + 1;
    const char fs = out_->header.file_system;
    // Any letter would do here, as TypesOf ignores it for RINEX 2.
    const RinexObsTypes* types = TypesOf('G');
    const size_t ntypes = types == nullptr ? 0 : types->codes.size();
    // Rounds up to whole lines of five values: 5 types need 1 line, 7 need 2.
    const size_t lines_per_sat = ntypes == 0 ? 0 : (ntypes + 4) / 5;
    for (const std::string& id : ids) {
      RinexObsSat sat;
      const bool ok = ParseSat(id, fs, &sat.system, &sat.prn);
      if (at_ >= lines_.size()) break;
      const size_t start = at_;
      Values(types, 0, 5, &sat);
      // Values leaves at_ on the last line it read, so the position is worked out from start. A
      // satellite with a bad id has its lines consumed in the same way, which keeps the next one
      // lined up.
      at_ = start + lines_per_sat;
      if (ok) {
        e.sats.push_back(std::move(sat));
      } else {
        ++out_->skipped_lines;
      }
    }
    // In a truncated file the step above can pass the end; this brings the index back to it.
    if (at_ > lines_.size()) at_ = lines_.size();
    Store(std::move(e));
    return true;
  }

  bool EpochV3() {
    const std::string& line = lines_[at_];
    if (line.empty() || line[0] != '>') return false;
    int flag = 0, n = 0;
    if (!Int(line, 31, 1, 0, 6, &flag) || !Int(line, 32, 3, 0, 999, &n)) return false;
    RinexObsEpoch e;
    e.flag = flag;
    const bool timed = Int(line, 2, 4, 1980, 2200, &e.year) && Int(line, 7, 2, 1, 12, &e.month) &&
                       Int(line, 10, 2, 1, 31, &e.day) && Int(line, 13, 2, 0, 24, &e.hour) &&
                       Int(line, 16, 2, 0, 59, &e.minute) && Num(line, 18, 11, &e.second);
    // line still refers to the epoch line after this step, since lines_ does not change while
    // parsing; the clock is read from it further down.
    ++at_;
    if (flag >= 2 && flag <= 5) {
      Event(n);
      return true;
    }
    if (!timed || n > kMaxSats || !ToGps(e.year, e.month, e.day, e.hour, e.minute, e.second, &e.week, &e.sow)) {
      // Steps back to the epoch line, because Run advances by one itself on false.
      --at_;
      return false;
    }
    double clk = 0.0;
    if (Num(line, 41, 15, &clk)) {
      e.has_clock = true;
      e.clock_offset = clk;
    }
    for (int i = 0; i < n && at_ < lines_.size(); ++i) {
      const std::string& l = lines_[at_];
      // Leaving at_ on this line lets Run read it as the next epoch.
      if (!l.empty() && l[0] == '>') break;  // the count was too large
      RinexObsSat sat;
      if (ParseSat(Field(l, 0, 3), out_->header.file_system, &sat.system, &sat.prn)) {
        // The whole satellite is on this line, so at_ stays put in Values and the loop advances
        // it, for bad ids too.
        Values(TypesOf(sat.system), 3, 0, &sat);
        e.sats.push_back(std::move(sat));
      } else {
        ++out_->skipped_lines;
      }
      ++at_;
    }
    Store(std::move(e));
    return true;
  }

  RinexObsFile* out_;
  std::vector<std::string> lines_;
  size_t at_ = 0;
  bool v3_ = false;
  int pending_types_ = 0;
};

// RINEX 3 codes that stand for a RINEX 2 kind, best first.
std::vector<std::string> V3Codes(RinexObsKind kind) {
  switch (kind) {
    case kObsC1:
      return {"C1C"};
    case kObsP1:
      return {"C1P", "C1W"};
    case kObsL1:
      return {"L1C"};
    case kObsD1:
      return {"D1C"};
    case kObsS1:
      return {"S1C"};
  }
  return {};
}

const char* V2Code(RinexObsKind kind) {
  switch (kind) {
    case kObsC1:
      return "C1";
    case kObsP1:
      return "P1";
    case kObsL1:
      return "L1";
    case kObsD1:
      return "D1";
    case kObsS1:
      return "S1";
  }
  return "";
}

}  // namespace

bool Rinex_Parse_Obs(const std::string& text, RinexObsFile* out, std::string* error) {
  *out = RinexObsFile{};
  // Parsing stops with false only for a header problem, and then writes *error, so error must not
  // be null. Damaged epoch lines are counted in skipped_lines instead.
  Parser p(text, out);
  return p.Run(error);
}

bool Rinex_Read_Obs(const std::string& path, RinexObsFile* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  // The reason is gathered apart so that the path can be put in front of it.
  std::string why;
  if (!Rinex_Parse_Obs(ss.str(), out, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

// Returns the index into a satellite's values, or -1 when the header does not list the kind. For
// RINEX 2 the first list answers for any system.
int Rinex_Obs_Column(const RinexObsHeader& h, char system, RinexObsKind kind) {
  const bool v3 = h.version >= 3.0;
  for (const RinexObsTypes& t : h.types) {
    if (v3 && t.system != system) continue;
    if (!v3) {
      for (size_t i = 0; i < t.codes.size(); ++i)
        if (t.codes[i] == V2Code(kind)) return static_cast<int>(i);
      return -1;
    }
    // The wanted codes form the outer loop, so preference beats column order: with C1W in column 0
    // and C1P in column 3, kObsP1 gives 3.
    for (const std::string& want : V3Codes(kind))
      for (size_t i = 0; i < t.codes.size(); ++i)
        if (t.codes[i] == want) return static_cast<int>(i);
    return -1;
  }
  return -1;
}

const RinexObsValue* Rinex_Obs_Get(const RinexObsHeader& h, const RinexObsSat& sat, RinexObsKind kind) {
  const int col = Rinex_Obs_Column(h, sat.system, kind);
  // An event record can change the type lists after a satellite was read, so the column is checked
  // against the satellite's own count.
  if (col < 0 || static_cast<size_t>(col) >= sat.values.size()) return nullptr;
  const RinexObsValue& v = sat.values[static_cast<size_t>(col)];
  // The pointer leads into sat.values and lasts only as long as that vector is unchanged. A blank
  // field gives null, like a kind that is not listed.
  return v.present ? &v : nullptr;
}
