// Reader of RINEX 2 and 3 GPS navigation files.
#pragma once
#include <string>
#include <vector>

struct RinexNavEph {
  int prn = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  int toc_week = 0;      // full GPS week of toc
  double toc_sow = 0.0;  // seconds of week of toc
  double af0 = 0, af1 = 0, af2 = 0;
  double iode = 0, crs = 0, delta_n = 0, m0 = 0;
  double cuc = 0, e = 0, cus = 0, sqrt_a = 0;
  double toe = 0, cic = 0, omega0 = 0, cis = 0;
  double i0 = 0, crc = 0, omega = 0, omega_dot = 0;
  double idot = 0, l2_codes = 0, week = 0, l2p_flag = 0;
  double sv_accuracy = 0, health = 0, tgd = 0, iodc = 0;
  double transmit_time = 0, fit_interval = 0;
};

struct RinexNavHeader {
  double version = 0.0;
  bool has_iono = false;
  double alpha[4] = {0, 0, 0, 0};
  double beta[4] = {0, 0, 0, 0};
  bool has_utc = false;
  double a0 = 0.0, a1 = 0.0;
  int tot = 0, wnt = 0;
  bool has_leap = false;
  int leap_seconds = 0;
};

struct RinexNavFile {
  RinexNavHeader header;
  std::vector<RinexNavEph> eph;
  int skipped_records = 0;  // malformed or non-GPS records left out
};

// Reads a file; false with a message when it cannot be read or has no valid header.
bool Rinex_Read_Nav(const std::string& path, RinexNavFile* out, std::string* error);
bool Rinex_Parse_Nav(const std::string& text, RinexNavFile* out, std::string* error);
