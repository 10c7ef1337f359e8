#include "tools/devsim/gps_run_reader.h"

#include <cstdlib>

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
  if (partial_.size() > kLongestLine) partial_.clear();
}

void GpsRunReader::Line(const std::string& line, double device_s) {
  ++summary_.sentences;
  const size_t star = line.rfind('*');
  unsigned x = 0;
  for (size_t i = 1; i < star && star != std::string::npos; ++i) x ^= static_cast<unsigned char>(line[i]);
  if (star == std::string::npos || star + 3 != line.size() ||
      std::strtoul(line.substr(star + 1).c_str(), nullptr, 16) != x) {
    ++summary_.bad_checksums;
    return;
  }
  if (line.rfind("$GPGGA,", 0) == 0) {
    ++summary_.gga;
    // Quality is the sixth field.
    size_t pos = 0;
    for (int i = 0; i < 6 && pos != std::string::npos; ++i) pos = line.find(',', pos + 1);
    if (pos != std::string::npos && pos + 1 < line.size() && line[pos + 1] != '0') ++summary_.gga_fix;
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
