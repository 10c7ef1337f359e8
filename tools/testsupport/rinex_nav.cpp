/*
 * Turns the text of a GPS navigation file into a header and a list of ephemeris records.
 * Rinex_Read_Nav loads the file and hands its text to Rinex_Parse_Nav, which reads header lines up
 * to END OF HEADER, picks the column layout from the version and then reads record by record.
 * Fields are cut from fixed columns, and a bad one clears an ok flag shared by the whole line or
 * record. A bad or non-GPS record is counted and passed over, while a bad header fails the call.
 */
#include "tools/testsupport/rinex_nav.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/timegeo/gps_time.h"

namespace {

// substr throws when pos is past the end, so a field beyond a short line is returned as empty,
// which ParseNum then reads as 0.
std::string Field(const std::string& line, size_t pos, size_t len) {
  if (pos >= line.size()) return std::string();
  return line.substr(pos, len);
}

// Fortran-style number with D or E exponent; blank is 0. False when not a number.
bool ParseNum(const std::string& s, double* v) {
  std::string t;
  for (char c : s) {
    // strtod knows only the E exponent. Blanks are dropped inside the number too, so "1.5D 03"
    // becomes "1.5E03" and reads as 1500.
    if (c == 'D' || c == 'd') c = 'E';
    if (c != ' ' && c != '\r' && c != '\n') t.push_back(c);
  }
  if (t.empty()) {
    *v = 0.0;
    return true;
  }
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(*v);
}

// ok is cleared on failure and never set, so one flag can gather the result of many fields.
double Num(const std::string& line, size_t pos, size_t len, bool* ok) {
  double v = 0.0;
  if (!ParseNum(Field(line, pos, len), &v)) *ok = false;
  return v;
}

// Whole-number field: a value that does not fit the field's width is malformed.
int Int(const std::string& line, size_t pos, size_t len, bool* ok) {
  const double v = Num(line, pos, len, ok);
  // Written as a negated comparison so that NaN also fails. With len 2 the value 99 passes and 100
  // does not; the widest field used here is 9, so the cast stays within int. A fraction is cut
  // off, not refused.
  if (!(std::fabs(v) < std::pow(10.0, static_cast<double>(len)))) {
    *ok = false;
    return 0;
  }
  return static_cast<int>(v);
}

std::string Label(const std::string& line) {
  std::string l = Field(line, 60, 20);
  while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
  return l;
}

void ParseHeaderLine(const std::string& line, RinexNavHeader* h) {
  const std::string label = Label(line);
  bool ok = true;
  if (label == "RINEX VERSION / TYPE") {
    h->version = Num(line, 0, 9, &ok);
  } else if (label == "ION ALPHA" || label == "ION BETA") {
    double* dst = label == "ION ALPHA" ? h->alpha : h->beta;
    // The values wait in v until all four have parsed, so a malformed line leaves the header as it
    // was.
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = Num(line, 2 + 12 * i, 12, &ok);
    if (ok) {
      for (int i = 0; i < 4; ++i) dst[i] = v[i];
      h->has_iono = true;
    }
  } else if (label == "IONOSPHERIC CORR") {
    const std::string kind = Field(line, 0, 4);
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = Num(line, 5 + 12 * i, 12, &ok);
    if (ok && (kind == "GPSA" || kind == "GPSB")) {
      double* dst = kind == "GPSA" ? h->alpha : h->beta;
      for (int i = 0; i < 4; ++i) dst[i] = v[i];
      h->has_iono = true;
    }
  } else if (label == "DELTA-UTC: A0,A1,T,W") {
    const double a0 = Num(line, 3, 19, &ok), a1 = Num(line, 22, 19, &ok);
    const int t = Int(line, 41, 9, &ok), w = Int(line, 50, 9, &ok);
    if (ok) {
      h->a0 = a0;
      h->a1 = a1;
      h->tot = t;
      h->wnt = w;
      h->has_utc = true;
    }
  } else if (label == "TIME SYSTEM CORR") {
    // Other correction kinds share this label and are ignored.
    if (Field(line, 0, 4) == "GPUT") {
      const double a0 = Num(line, 5, 17, &ok), a1 = Num(line, 22, 16, &ok);
      const int t = Int(line, 38, 7, &ok), w = Int(line, 45, 5, &ok);
      if (ok) {
        h->a0 = a0;
        h->a1 = a1;
        h->tot = t;
        h->wnt = w;
        h->has_utc = true;
      }
    }
  } else if (label == "LEAP SECONDS") {
    const int v = Int(line, 0, 6, &ok);
    if (ok) {
      h->leap_seconds = v;
      h->has_leap = true;
    }
  }
}

// Seven orbit lines of four values each; col is the first value's column.
bool ParseOrbitLines(const std::vector<std::string>& lines, size_t col, RinexNavEph* e) {
  // Value k of line l lands in v[l * 4 + k], so the third value of the second line is v[6], cus.
  double v[28];
  bool ok = true;
  for (int l = 0; l < 7; ++l) {
    for (int k = 0; k < 4; ++k) v[l * 4 + k] = Num(lines[l], col + 19 * k, 19, &ok);
  }
  if (!ok) return false;
  double* dst[28] = {&e->iode,
                     &e->crs,
                     &e->delta_n,
                     &e->m0,
                     &e->cuc,
                     &e->e,
                     &e->cus,
                     &e->sqrt_a,
                     &e->toe,
                     &e->cic,
                     &e->omega0,
                     &e->cis,
                     &e->i0,
                     &e->crc,
                     &e->omega,
                     &e->omega_dot,
                     &e->idot,
                     &e->l2_codes,
                     &e->week,
                     &e->l2p_flag,
                     &e->sv_accuracy,
                     &e->health,
                     &e->tgd,
                     &e->iodc,
                     &e->transmit_time,
                     &e->fit_interval,
                     nullptr,
                     nullptr};
  // The last two of the 28 fields have no destination, but they were parsed above, so junk in them
  // still rejects the record.
  for (int i = 0; i < 26; ++i) *dst[i] = v[i];
  return true;
}

// Checks the ranges of the date and the PRN, then derives the week and seconds of week of toc. It
// needs e->week from ParseOrbitLines, so it runs after it. A broadcast week of 152 against a
// toc_week of 2200 grows by 1024 twice, to 2200.
bool FinishToc(RinexNavEph* e) {
  if (e->month < 1 || e->month > 12 || e->day < 1 || e->day > 31 || e->hour < 0 || e->hour > 23 || e->minute < 0 ||
      e->minute > 59 || e->second < 0 || e->second >= 61 || e->prn < 1 || e->prn > 32)
    return false;
  // The seconds go in as 0 and are added to g afterwards, which keeps their fraction.
  CivilTime c{e->year, e->month, e->day, e->hour, e->minute, 0, 0};
  const double g = static_cast<double>(Time_Civil_To_Unix(&c) - kGpsEpochUnix) + e->second;
  e->toc_week = static_cast<int>(std::floor(g / kSecondsPerWeek));
  e->toc_sow = g - static_cast<double>(e->toc_week) * kSecondsPerWeek;
  // A week written modulo 1024 (as broadcast) is the one nearest the epoch's week.
  if (e->week >= 0.0 && e->week < 1024.0) {
    while (e->toc_week - e->week > 512.0) e->week += 1024.0;
  }
  return true;
}

}  // namespace

bool Rinex_Parse_Nav(const std::string& text, RinexNavFile* out, std::string* error) {
  *out = RinexNavFile();
  std::istringstream in(text);
  std::string line;
  bool end_of_header = false;
  while (std::getline(in, line)) {
    if (Label(line) == "END OF HEADER") {
      end_of_header = true;
      break;
    }
    ParseHeaderLine(line, &out->header);
  }
  // The version stays 0 when its line is absent or unreadable, so this test covers that case too.
  if (!end_of_header || out->header.version < 1.0) {
    if (error) *error = "not a RINEX navigation file (no version or END OF HEADER)";
    return false;
  }
  const bool v3 = out->header.version >= 3.0;
  const size_t col = v3 ? 4 : 3;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \r") == std::string::npos) continue;
    RinexNavEph e;
    bool ok = true;
    char sys = 'G';
    if (v3) {
      sys = line[0];
      e.prn = Int(line, 1, 2, &ok);
      e.year = Int(line, 4, 4, &ok);
      e.month = Int(line, 9, 2, &ok);
      e.day = Int(line, 12, 2, &ok);
      e.hour = Int(line, 15, 2, &ok);
      e.minute = Int(line, 18, 2, &ok);
      e.second = Num(line, 21, 2, &ok);
      e.af0 = Num(line, 23, 19, &ok);
      e.af1 = Num(line, 42, 19, &ok);
      e.af2 = Num(line, 61, 19, &ok);
    } else {
      e.prn = Int(line, 0, 2, &ok);
      const int yy = Int(line, 2, 3, &ok);
      // Two-digit years turn at 80: 79 gives 2079 and 80 gives 1980. The field is three columns
      // wide, and 100 or more is kept as written.
      e.year = yy < 80 ? 2000 + yy : (yy < 100 ? 1900 + yy : yy);
      e.month = Int(line, 5, 3, &ok);
      e.day = Int(line, 8, 3, &ok);
      e.hour = Int(line, 11, 3, &ok);
      e.minute = Int(line, 14, 3, &ok);
      e.second = Num(line, 17, 5, &ok);
      e.af0 = Num(line, 22, 19, &ok);
      e.af1 = Num(line, 41, 19, &ok);
      e.af2 = Num(line, 60, 19, &ok);
    }
    // Non-GPS records in mixed RINEX 3 files have other line counts; skip by system.
    int orbit_lines = 7;
    if (v3 && (sys == 'R' || sys == 'S')) orbit_lines = 3;
    std::vector<std::string> lines;
    // The body is read before the record is judged, so a rejected record is already consumed and
    // the next pass starts at the following one.
    for (int i = 0; i < orbit_lines && std::getline(in, line); ++i) lines.push_back(line);
    if (static_cast<int>(lines.size()) < orbit_lines) {
      // The text ended inside a record; it counts as skipped and nothing is left to read.
      out->skipped_records++;
      break;
    }
    if (sys != 'G' || !ok || !ParseOrbitLines(lines, col, &e) || !FinishToc(&e)) {
      out->skipped_records++;
      continue;
    }
    out->eph.push_back(e);
  }
  return true;
}

bool Rinex_Read_Nav(const std::string& path, RinexNavFile* out, std::string* error) {
  // Binary mode leaves any carriage returns in the text; Label and ParseNum drop them.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Rinex_Parse_Nav(ss.str(), out, error);
}
