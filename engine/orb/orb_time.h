// Time scales and calendar of the orbit-prediction module: module time, GPS-scale MJD,
// calendar dates, sexagesimal splitting, epoch text and Greenwich mean sidereal time.
#pragma once

#include <cstddef>
#include <cstdint>

// GPS date (MJD on the GPS scale) of a module week and second of week.
double Orb_Gps_To_Mjd(int week, int seconds);
// GPS date of a module time (GPS seconds since the start of GPS week 1024).
double Orb_Seconds_To_Mjd(int32_t t);
// Module week and second of week of a GPS date (604800 seconds are not carried).
void Orb_Mjd_To_Gps(double mjd, int* week, int* seconds);
// Full GPS week and second of week of a GPS date; returns the seconds.
int32_t MjdToGpsTime(double mjd, int32_t* seconds, int32_t* week);

// Gregorian calendar date of an MJD (day with its fraction) and back.
void MjdToCalendar(double mjd, int32_t* year, int32_t* month, double* day);
double CalendarToMjd(int32_t year, int32_t month, double day);

// Splits an angle (kinds 0-2: as time, degrees, grads) or a day fraction (kind 3) into
// three parts; returns non-zero when the value (kinds 0-2) or the last part (kind 3) came
// out negative.
int SplitDayFraction(int kind, double value, char* sign, int32_t* first, int32_t* second, double* third);

// "yy-mm-dd hh:mm:ss" of a GPS date; a buffer shorter than the text gets it cut.
void FormatEpoch(double mjd, char* text, size_t size);
// Formats each date in turn into the same buffer; it ends holding the last one.
void FormatEpochs(int count, const double* mjds, char* text, size_t size);

// Greenwich mean sidereal time, radians 0..2*pi.
double GmstIau1982(double ut1_mjd);
double GmstIau2000(double ut1_mjd, double tt_mjd);
