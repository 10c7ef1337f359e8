// The sentence contract's checker on small streams: each fault of a stream is named, a sound
// stream passes.
#include "tools/devsim/nmea_contract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace nmea_contract_test {

std::string Framed(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char hex[8];
  std::snprintf(hex, sizeof hex, "*%02X\r\n", x);
  return "$" + body + hex;
}

// A whole set at "hhmmss.sss" on `date` (both may be empty), with a fix or without.
std::string FullSet(const std::string& time, const std::string& date, bool fix) {
  if (!fix) {
    return Framed("GPGGA," + time + ",,,,,0,0,,,,,,,") + Framed("GPGSA,A,1,,,,,,,,,,,,,,,") +
           Framed("GPGSV,1,1,02,02,45,120,40,05,,,38") + Framed("GPRMC," + time + ",V,,,,,,," + date + ",,N") +
           Framed("GPVTG,,T,,M,,N,,K,N");
  }
  const std::string pos = "3605.9998,N,14007.3058,E";
  return Framed("GPGGA," + time + "," + pos + ",1,08,0.90,50.0,M,39.4,M,,") +
         Framed("GPGSA,A,3,02,05,,,,,,,,,,,1.50,0.90,1.20") + Framed("GPGSV,1,1,02,02,45,120,40,05,30,200,38") +
         Framed("GPRMC," + time + ",A," + pos + ",0.000,0.00," + date + ",,A") +
         Framed("GPVTG,0.00,T,,M,0.000,N,0.000,K,A");
}

// The GGA and RMC alone, as written for an interval without a report.
std::string ShortSet(const std::string& time, const std::string& date) {
  return Framed("GPGGA," + time + ",,,,,0,0,,,,,,,") + Framed("GPRMC," + time + ",V,,,,,,," + date + ",,N");
}

// A set without a fix that still holds a fix's field in one of its sentences is named with that
// sentence and field; an estimated set (quality 6) keeps its position.
TEST(NmeaContract, NoFixSetsHoldNoFixFields) {
  const std::string t = "120000.000", d = "010710";
  const std::string gga = Framed("GPGGA," + t + ",,,,,0,0,,,,,,,");
  const std::string gsa = Framed("GPGSA,A,1,,,,,,,,,,,,,,,");
  const std::string rmc = Framed("GPRMC," + t + ",V,,,,,,," + d + ",,N");
  const std::string vtg = Framed("GPVTG,,T,,M,,N,,K,N");
  const struct {
    const char* name;
    std::string set;
    const char* breach;  // empty: sound
  } cases[] = {
      {"empty in every field", gga + gsa + rmc + vtg, ""},
      {"a placeholder position in GGA", Framed("GPGGA," + t + ",9000.0000,N,00000.0000,E,0,0,,,,,,,") + gsa + rmc + vtg,
       "GGA field 2,3,4,5"},
      {"an altitude in GGA", Framed("GPGGA," + t + ",,,,,0,0,,137.0,M,13.0,M,,") + gsa + rmc + vtg, "GGA field 9"},
      {"used satellites in GGA", Framed("GPGGA," + t + ",,,,,0,3,,,,,,,") + gsa + rmc + vtg, "GGA field 7"},
      {"used satellites and DOPs in GSA", gga + Framed("GPGSA,A,1,12,15,22,,,,,,,,,,2.35,2.13,1.00") + rmc + vtg,
       "GSA field 3,4,5,15,16,17"},
      {"a position in RMC", gga + gsa + Framed("GPRMC," + t + ",V,3509.8719,N,13937.8655,E,,," + d + ",,N") + vtg,
       "RMC field 3,4,5,6"},
      {"an estimated position",
       Framed("GPGGA," + t + ",3509.8719,N,13937.8655,E,6,4,,110.2,M,39.0,M,,") + gsa +
           Framed("GPRMC," + t + ",V,3509.8719,N,13937.8655,E,0.500,10.00," + d + ",,E") +
           Framed("GPVTG,10.00,T,,M,0.500,N,0.926,K,E"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(c.set);
    if (c.breach[0] == '\0') {
      EXPECT_TRUE(r.Ok()) << r.breaches.front();
    } else {
      ASSERT_FALSE(r.Ok());
      EXPECT_NE(r.breaches.front().find(c.breach), std::string::npos) << r.breaches.front();
    }
  }
}

TEST(NmeaContract, SoundStreamsPass) {
  // Two sets without a time, then the time known, a lost report's short set, the day's end, a
  // command reply between sets and a last line cut off by the run's end.
  const std::string text = FullSet("", "", false) + FullSet("", "", false) + FullSet("235958.000", "010710", false) +
                           FullSet("235959.000", "010710", true) + FullSet("000000.000", "020710", true) +
                           Framed("PNVQ001,OK") + ShortSet("000001.000", "020710") +
                           FullSet("000002.000", "020710", true) + "$GPGGA,000003.000,36";
  const devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(text);
  EXPECT_TRUE(r.Ok()) << r.breaches.front();
  EXPECT_EQ(r.sets, 7u);
  EXPECT_EQ(r.untimed_sets, 2u);
  EXPECT_EQ(r.fix_sets, 3u);
  EXPECT_NEAR(r.longest_step_s, 1.0, 1e-6);
  // The run ended between a set's GGA and its RMC, or inside the RMC: that set is not judged.
  const std::string whole = FullSet("010018.000", "010710", true);
  const std::string gga = Framed("GPGGA,010019.000,3605.9998,N,14007.3058,E,1,08,0.90,50.0,M,39.4,M,,");
  for (const std::string& end : {gga, gga + Framed("GPGSA,A,3,02,05,,,,,,,,,,,1.50,0.90,1.20"), gga + "$GPRMC,0100"}) {
    devsim::NmeaContractOptions cut;
    cut.gga_device_s = {10, 11};
    cut.max_quiet_s = 2.5;
    const devsim::NmeaContractResult c = devsim::Nmea_Check_Contract(whole + end, cut);
    EXPECT_TRUE(c.Ok()) << c.breaches.front();
    EXPECT_EQ(c.sets, 1u);
  }
  // Five sets a second at a fix interval of 200 ms.
  std::string fast;
  for (int i = 0; i < 10; ++i)
    fast += FullSet("1200" + std::to_string(10 + i / 5) + "." + std::to_string(i % 5 * 2) + "00", "010710", true);
  devsim::NmeaContractOptions o;
  o.interval_s = 0.2;
  const devsim::NmeaContractResult f = devsim::Nmea_Check_Contract(fast, o);
  EXPECT_TRUE(f.Ok()) << f.breaches.front();
  EXPECT_EQ(f.sets, 10u);
}

TEST(NmeaContract, EachFaultIsNamed) {
  const std::string a = FullSet("010018.000", "010710", true);
  struct Case {
    const char* name;
    std::string text;
    const char* breach;  // a part of the first breach
  } cases[] = {
      {"repeated stamp", a + ShortSet("010018.000", "010710"), "the same stamp"},
      {"backwards", a + FullSet("010017.000", "010710", true), "a stamp earlier"},
      {"the day's end backwards", FullSet("000000.000", "020710", true) + FullSet("235959.000", "010710", true),
       "a stamp earlier"},
      // A program that reads whole seconds would see 01:00:18 twice and never 01:00:19.
      {"a stamp off the whole second",
       a + FullSet("010018.999", "010710", true) + FullSet("010020.000", "010710", true),
       "010018.999): a stamp off the whole second"},
      {"the time known off the whole second", FullSet("", "", false) + FullSet("010018.471", "010710", true),
       "off the whole second"},
      {"no-fix set inside a fix's interval",
       FullSet("010018.470", "010710", true) + ShortSet("010019.470", "010710") + FullSet("010020.000", "010710", true),
       "two sets in one interval"},
      {"a missing interval", a + FullSet("010020.000", "010710", true), "intervals without a set"},
      {"a silence", a + FullSet("011020.000", "010710", true), "intervals without a set"},
      {"time lost again", a + FullSet("", "", false), "went empty again"},
      {"time without a date", FullSet("010018.000", "", false), "a time without a date"},
      {"GGA and RMC times differ",
       Framed("GPGGA,010018.000,,,,,0,0,,,,,,,") + Framed("GPRMC,010019.000,V,,,,,,,010710,,N"), "RMC time"},
      {"a set without an RMC", Framed("GPGGA,010018.000,,,,,0,0,,,,,,,") + a, "0 RMC sentences"},
      {"a fix without a time", FullSet("", "", true), "a fix without a time"},
      {"bad checksum", a + "$GPGGA,010019.000,,,,,0,0,,,,,,,*00\r\n", "unreadable line"},
      {"sentence before any GGA", Framed("GPRMC,010019.000,V,,,,,,,010710,,N") + a, "before the first GGA"},
  };
  for (const Case& c : cases) {
    const devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(c.text);
    ASSERT_FALSE(r.Ok()) << c.name;
    bool named = false;
    for (const std::string& b : r.breaches) named = named || b.find(c.breach) != std::string::npos;
    EXPECT_TRUE(named) << c.name << ": " << r.breaches.front();
  }
}

// A leap second inserted into UTC is an interval of its own (23:59:60, the last of 2016): it needs
// its set, and a 61st second on a day that had none is the next day's first again.
TEST(NmeaContract, LeapSecondIsAnIntervalOfItsOwn) {
  const std::string before = FullSet("235959.000", "311216", true), after = FullSet("000000.000", "010117", true);
  const devsim::NmeaContractResult sound =
      devsim::Nmea_Check_Contract(before + ShortSet("235960.000", "311216") + after);
  EXPECT_TRUE(sound.Ok()) << sound.breaches.front();
  EXPECT_EQ(sound.sets, 3u);
  const struct {
    const char* name;
    std::string text;
    const char* breach;
  } cases[] = {
      {"the leap second left out", before + after, "intervals without a set"},
      {"23:59:60 on a day without a leap second",
       FullSet("235959.000", "301216", true) + FullSet("235960.000", "301216", true) +
           FullSet("000000.000", "311216", true),
       "the same stamp"},
  };
  for (const auto& c : cases) {
    const devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(c.text);
    ASSERT_FALSE(r.Ok()) << c.name;
    EXPECT_NE(r.breaches.front().find(c.breach), std::string::npos) << c.name << ": " << r.breaches.front();
  }
}

// Before the engine knows the time the sets carry no stamp: the device's clock counts them, one an
// interval, the sets of intervals without an epoch a few seconds late. Under 3 % loss before the
// first time 386 sets came in 400 s (12 in some 20 s); after a re-initialisation a set of the
// engine's new epochs (010146.942) followed one of the port's own clock (010146.000) in the same
// interval.
TEST(NmeaContract, EveryIntervalHasOneSetBeforeTheTimeAndAcrossARestart) {
  const std::string untimed = FullSet("", "", false);
  const struct {
    const char* name;
    std::vector<double> device;  // the device second each untimed set was read
    const char* breach;          // nullptr: sound
  } cases[] = {
      {"one a second", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, nullptr},
      {"three late, written with the next epoch", {0, 1, 2, 5, 5, 5, 6, 7, 8, 9}, nullptr},
      {"every other lost", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, "intervals without a set"},
      {"six lost", {0, 1, 2, 9, 10, 11, 12, 13, 14, 15}, "intervals without a set"},
      {"a burst of extra sets", {0, 1, 1, 1, 1, 1, 1, 1, 2, 3}, "two sets in one interval"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.device.size(); ++i) text += untimed;
    text += FullSet("010018.000", "010710", true);
    devsim::NmeaContractOptions o;
    o.gga_device_s = c.device;
    o.gga_device_s.push_back(c.device.back() + 1);
    const devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(text, o);
    if (c.breach == nullptr) {
      EXPECT_TRUE(r.Ok()) << c.name << ": " << r.breaches.front();
    } else {
      ASSERT_FALSE(r.Ok()) << c.name;
      EXPECT_NE(r.breaches.front().find(c.breach), std::string::npos) << c.name << ": " << r.breaches.front();
    }
  }
  // The port's own clock across a re-initialisation, then the engine's epochs on a new phase,
  // each set given the whole second after its epoch: the second the port's clock gave already
  // is given twice, and an epoch's own stamp off the whole second is named.
  const std::string restart = FullSet("010145.000", "010710", true) + ShortSet("010146.000", "010710");
  const devsim::NmeaContractResult same = devsim::Nmea_Check_Contract(restart + ShortSet("010146.000", "010710"));
  ASSERT_FALSE(same.Ok());
  EXPECT_NE(same.breaches.front().find("the same stamp"), std::string::npos) << same.breaches.front();
  const devsim::NmeaContractResult off = devsim::Nmea_Check_Contract(restart + ShortSet("010146.942", "010710"));
  ASSERT_EQ(off.breaches.size(), 2u);
  EXPECT_NE(off.breaches[0].find("off the whole second"), std::string::npos) << off.breaches[0];
  EXPECT_NE(off.breaches[1].find("two sets in one interval"), std::string::npos) << off.breaches[1];
  EXPECT_TRUE(devsim::Nmea_Check_Contract(restart + ShortSet("010147.000", "010710")).Ok());
}

TEST(NmeaContract, DeviceTimesShowQuietPorts) {
  const std::string text = FullSet("", "", false) + FullSet("", "", false) + FullSet("", "", false);
  devsim::NmeaContractOptions o;
  o.max_quiet_s = 2.5;
  o.run_end_s = 20;
  o.gga_device_s = {10, 11, 12};
  // Sets without a time: only the device's clock shows the silence before the run's end.
  devsim::NmeaContractResult r = devsim::Nmea_Check_Contract(text, o);
  ASSERT_EQ(r.breaches.size(), 1u);
  EXPECT_NE(r.breaches[0].find("no set in the last 8.000 s"), std::string::npos) << r.breaches[0];
  o.gga_device_s = {10, 15, 16};
  o.run_end_s = 17;
  r = devsim::Nmea_Check_Contract(text, o);
  ASSERT_EQ(r.breaches.size(), 1u);
  EXPECT_NE(r.breaches[0].find("read 5.000 s after"), std::string::npos) << r.breaches[0];
  o.gga_device_s = {10, 11};
  EXPECT_FALSE(devsim::Nmea_Check_Contract(text, o).Ok());
  // From power-on: a port that carries nothing while the engine starts.
  o.gga_device_s = {10, 11, 12};
  o.run_end_s = 13;
  o.start_s = 0;
  r = devsim::Nmea_Check_Contract(text, o);
  ASSERT_EQ(r.breaches.size(), 1u);
  EXPECT_NE(r.breaches[0].find("no set in the first 10.000 s"), std::string::npos) << r.breaches[0];
  o.start_s = 8;
  EXPECT_TRUE(devsim::Nmea_Check_Contract(text, o).Ok());
}

}  // namespace nmea_contract_test
