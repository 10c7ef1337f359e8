/*
 * Turns the text read from the engine's port into one record per GGA sentence, completed by the
 * sentences that follow it. GpsFix_Read_Epochs cuts the text into lines and tries each as a GGA
 * first, then as the types the current epoch still lacks. The parsers check checksum, type and
 * field count through Fields, and assign *out only once the whole sentence has passed, so a
 * refused line leaves the epoch as it was.
 */
#include "tools/devsim/gps_sentences.h"

#include "tools/devsim/nmea_fields.h"

namespace devsim {
namespace {

// The fields of a checksummed sentence of type `type` ("GSA"), any talker.
bool Fields(const std::string& line, const char* type, size_t min_fields, std::vector<std::string>* out) {
  size_t star = 0;
  // The length test comes before compare and line[6], which need those characters to exist.
  if (!Nmea_Checksum_Ok(line, &star) || line.size() < 7 || line.compare(3, 3, type) != 0 || line[6] != ',') {
    return false;
  }
  *out = Nmea_Split_Fields(line.substr(1, star - 1));
  // The count includes field 0, talker and type, so a GSA needs 1 + 2 + 12 satellite slots + 3
  // dilutions = 18; extra fields are accepted.
  return out->size() >= min_fields;
}

// An optional number field: empty leaves *has false; otherwise a non-negative number.
bool OptionalNumber(const std::string& field, double max, bool* has, double* out) {
  *has = false;
  if (field.empty()) return true;
  if (!Nmea_Parse_Number(field, out) || *out < 0 || *out > max) return false;
  *has = true;
  return true;
}

}  // namespace

bool GpsFix_Parse_Gsa(const std::string& line, GsaReport* out) {
  std::vector<std::string> f;
  if (!Fields(line, "GSA", 18, &f)) return false;
  GsaReport r;
  if (f[1].size() != 1 || (f[1][0] != 'A' && f[1][0] != 'M')) return false;
  r.mode = f[1][0];
  if (!Nmea_Parse_Int(f[2], 1, 3, &r.fix_type)) return false;
  for (size_t i = 3; i < 15; ++i) {
    // An empty slot is skipped and does not end the list.
    if (f[i].empty()) continue;
    int prn = 0;
    if (!Nmea_Parse_Int(f[i], 1, 999, &prn)) return false;
    r.used.push_back(prn);
  }
  bool has[3];
  double* dop[3] = {&r.pdop, &r.hdop, &r.vdop};
  for (int i = 0; i < 3; ++i)
    if (!OptionalNumber(f[15 + i], 100.0, &has[i], dop[i])) return false;
  r.has_dop = has[0] && has[1] && has[2];
  *out = r;
  return true;
}

bool GpsFix_Parse_Rmc(const std::string& line, RmcReport* out) {
  std::vector<std::string> f;
  if (!Fields(line, "RMC", 12, &f)) return false;
  RmcReport r;
  if (!f[1].empty()) {
    if (!Nmea_Parse_Utc(f[1], &r.utc_s)) return false;
    r.has_time = true;
  }
  if (f[2] != "A" && f[2] != "V") return false;
  r.valid = f[2] == "A";
  if (!OptionalNumber(f[7], 1e5, &r.has_speed, &r.speed_kn) ||
      !OptionalNumber(f[8], 360.0, &r.has_course, &r.course_deg)) {
    return false;
  }
  *out = r;
  return true;
}

bool GpsFix_Parse_Vtg(const std::string& line, VtgReport* out) {
  std::vector<std::string> f;
  if (!Fields(line, "VTG", 9, &f)) return false;
  VtgReport r;
  bool has_kmh = false;
  if (!OptionalNumber(f[1], 360.0, &r.has_course, &r.course_deg) ||
      !OptionalNumber(f[5], 1e5, &r.has_speed, &r.speed_kn) || !OptionalNumber(f[7], 2e5, &has_kmh, &r.speed_kmh)) {
    return false;
  }
  // A unit letter is checked only where its number is present.
  if ((r.has_course && f[2] != "T") || (r.has_speed && f[6] != "N") || (has_kmh && f[8] != "K")) return false;
  r.has_speed = r.has_speed && has_kmh;
  *out = r;
  return true;
}

std::vector<GpsEpoch> GpsFix_Read_Epochs(const std::string& text, const std::vector<ReadMark>& reads) {
  std::vector<GpsEpoch> out;
  size_t start = 0, mark = 0;
  while ((start = text.find('$', start)) != std::string::npos) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    while (mark < reads.size() && reads[mark].end_offset < end + 2) ++mark;
    // The time is that of the read that delivered the line's CR LF: with reads ending at offsets
    // 64 and 128, a sentence ending at 70 takes the second's.
    const double t = mark < reads.size() ? reads[mark].device_s : (reads.empty() ? 0.0 : reads.back().device_s);
    GpsEpoch e;
    if (GpsFix_Parse_Gga(line, t, &e.gga)) {
      out.push_back(e);
      continue;
    }
    if (out.empty()) continue;
    GpsEpoch& last = out.back();
    // A repeated type falls through to parsers that refuse it, so the first one stays.
    if (!last.has_gsa && GpsFix_Parse_Gsa(line, &last.gsa)) {
      last.has_gsa = true;
    } else if (!last.has_rmc && GpsFix_Parse_Rmc(line, &last.rmc)) {
      last.has_rmc = true;
    } else if (!last.has_vtg && GpsFix_Parse_Vtg(line, &last.vtg)) {
      last.has_vtg = true;
    }
  }
  return out;
}

}  // namespace devsim
