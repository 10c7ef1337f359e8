// Reader of SP3 (a, c, d) precise orbit files, with Lagrange interpolation.
#pragma once
#include <string>
#include <vector>

struct Sp3Entry {
  char sys = 'G';
  int prn = 0;
  double pos[3] = {0, 0, 0};  // ECEF m
  bool pos_valid = false;     // false for the 0.000000 "missing" marker
  double clock = 0.0;         // s
  bool clock_valid = false;   // false for the 999999.999999 "missing" marker
};

struct Sp3Epoch {
  int week = 0;
  double tow = 0.0;  // s, in the file's time system
  std::vector<Sp3Entry> sats;
};

struct Sp3File {
  char version = 0;         // 'a', 'c' or 'd'
  std::string time_system;  // "GPS" when not given (SP3-a)
  std::vector<Sp3Epoch> epochs;
  int skipped_lines = 0;
};

bool Sp3_Read(const std::string& path, Sp3File* out, std::string* error);
bool Sp3_Parse(const std::string& text, Sp3File* out, std::string* error);

// Position at (week, tow) by Lagrange interpolation over `points` consecutive
// valid epochs centred on the time; false when there are not enough or the time
// lies outside them.
bool Sp3_Interpolate_Pos(const Sp3File& f, char sys, int prn, int week, double tow, double pos[3], int points = 10);
// Clock at (week, tow), linear between the two neighbouring valid epochs.
bool Sp3_Interpolate_Clock(const Sp3File& f, char sys, int prn, int week, double tow, double* clock);
