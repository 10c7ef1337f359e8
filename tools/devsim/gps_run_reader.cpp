/*
 * Cuts the port's byte stream into sentences and turns them into counts, statistics and CSV rows.
 * Add joins what separate reads split, in partial_, and hands each whole sentence to Line. A
 * sentence with a bad checksum is counted there and goes no further.
 */
#include "tools/devsim/gps_run_reader.h"

#include "tools/devsim/nmea_fields.h"

namespace devsim {

GpsRunReader::GpsRunReader(const GpsTruthTrack* truth, std::ostream* csv) : truth_(truth), csv_(csv) {
  if (csv_ != nullptr) *csv_ << kGpsFixCsvHeader << "\n";
}

void GpsRunReader::Add(const char* data, size_t size, double device_s) {
  summary_.bytes += size;
  partial_.append(data, size);
  size_t start = 0;
  for (;;) {
    start = partial_.find('$', start);
    if (start == std::string::npos) {
      partial_.clear();
      return;
    }
    const size_t end = partial_.find("\r\n", start);
    if (end == std::string::npos) break;
    Line(partial_.substr(start, end - start), device_s);
    start = end + 2;
  }
  partial_.erase(0, start);
  // Checked after the finished sentences are cut off, so only an unended one counts towards the
  // limit.
  if (partial_.size() > kLongestLine) partial_.clear();
}

void GpsRunReader::Line(const std::string& line, double device_s) {
  ++summary_.sentences;
  size_t star = 0;
  if (!Nmea_Checksum_Ok(line, &star)) {
    ++summary_.bad_checksums;
    return;
  }
  if (line.rfind("$GPGGA,", 0) == 0) {
    ++summary_.gga;
    // Quality is the sixth field.
    size_t pos = 0;
    // pos ends on the sixth comma, just before the quality; with fewer commas q is '0' and the
    // sentence counts as no fix.
    for (int i = 0; i < 6 && pos != std::string::npos; ++i) pos = line.find(',', pos + 1);
    const char q = pos != std::string::npos && pos + 1 < line.size() ? line[pos + 1] : '0';
    if (q == '1' || q == '2') ++summary_.gga_fix;
    if (q == '6') ++summary_.gga_estimated;
  }
  GgaFix fix;
  if (!GpsFix_Parse_Gga(line, device_s, &fix)) return;
  if (truth_ != nullptr) {
    double at[3];
    GpsFix_Truth_At(*truth_, fix, at);
    GpsFix_Set_Errors(&fix, at);
  }
  tally_.Add(fix);
  if (csv_ != nullptr) *csv_ << GpsFix_Csv_Row(fix);
}

}  // namespace devsim
