#include "engine/config/kor_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KorConfig Parse(const std::string& text) {
  KorConfig cfg;
  Cfg_Set_Defaults(&cfg);
  Cfg_Apply_Text(&cfg, text.data(), text.size());
  return cfg;
}

std::u16string Wide(const char16_t* s) { return std::u16string(s); }

TEST(KorConfig, DefaultsWithoutAnyLine) {
  KorConfig c = Parse("");
  EXPECT_EQ(c.engine.interface_kind, 1);
  EXPECT_EQ(c.engine.pps_mode, 0);
  EXPECT_EQ(c.engine.pps_duty, 100);
  EXPECT_EQ(c.engine.boot_bit_rate, 38400u);
  EXPECT_EQ(c.engine.link_bit_rate, 115200u);
  EXPECT_EQ(c.engine.tcxo_hz, 16368000u);
  EXPECT_EQ(c.engine.tcxo_ppb, 500);
  EXPECT_EQ(c.engine.internal_lna, 0);
  EXPECT_EQ(c.engine.fix_interval_ms, 1000u);
  EXPECT_EQ(c.engine.start_lat, 90.0);
  EXPECT_EQ(c.engine.start_lon, 0.0);
  EXPECT_EQ(c.engine.datum_index, 0);
  EXPECT_EQ(c.engine.dgps_mode, 2);
  EXPECT_EQ(c.engine.opmode_flags, 4);
  EXPECT_EQ(c.engine.elev_mask_deg, 5);
  EXPECT_EQ(c.engine.sbas_prn, 0);
  EXPECT_EQ(c.engine.sbas_test_mode, 0);
  EXPECT_EQ(Wide(c.host.dsp_port_name), u"COM1");  // no colon in the default name
  EXPECT_EQ(c.host.nmea_com, 9);
  EXPECT_EQ(c.host.thread_orb_priority, 4);
  EXPECT_EQ(c.host.thread_dsp_priority, 2);
  EXPECT_EQ(c.host.thread_kor_priority, 2);
  EXPECT_EQ(c.host.thread_cmd_priority, 2);
  EXPECT_EQ(c.host.thread_boot_priority, 3);
  EXPECT_STREQ(c.host.orb_path, "\\");
  EXPECT_EQ(Wide(c.host.dbg_file), u"\\gpsdebug.log");
  EXPECT_EQ(Wide(c.host.nv_file), u"\\nvqgps.dat");
}

struct BaudCase {
  const char* text;
  uint32_t expected;
};

// How the key's and the value's separators split "baudrate" lines.
TEST(KorConfig, BaudrateTokenCases) {
  const BaudCase cases[] = {
      {"baudrate: 57600\n", 57600},    {"baudrate 57600\n", 57600},
      {"baudrate:57600\n", 57600},     {"baudrate :57600\n", 0},  // the value token starts with the colon
      {"  # baudrate 57600\n", 57600},                            // not a comment: "#" is only a comment in column 1
      {"# baudrate 57600\n", 115200},                             // comment
      {"#baudrate 57600\n", 115200},                              // comment
      {"baudrate\t57600\r\n", 57600},  {"baudrate 57600 # link rate\n", 57600},
      {"baudrate 57600#\n", 57600},    {"baudrate 57600abc\n", 57600},  // number read as far as it goes
      {"baudrate abc\n", 0},                                            // no digits
      {"baudrate -1\n", 0xFFFFFFFFu},  {"baudrate +9600\n", 9600},
      {"baudrate 4294967296\n", 0},   // wraps modulo 2^32
      {"Baudrate 57600\n", 115200},   // names are case-sensitive
      {"baudrates 57600\n", 115200},  // whole-name match only
      {"baudrate\n", 115200},         // key without value sets nothing
      {"baudrate   \n", 115200},       {"\n", 115200},
      {" : \t\r\n", 115200},           {"baudrate 9600\nbaudrate 57600\n", 57600},  // a later line overrides
      {"baudrate 57600", 57600},                                                    // last line without newline
  };
  for (const BaudCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text).engine.link_bit_rate, c.expected);
  }
}

TEST(KorConfig, EveryKeyLandsInItsField) {
  KorConfig c = Parse(
      "TCXO_HZ 26000000\n"
      "NMEA_COM 7\n"
      "Thread_ORB_priority 11\n"
      "Thread_DSP_priority 12\n"
      "Thread_KOR_priority 13\n"
      "Thread_CMD_priority 14\n"
      "Thread_BOOT_priority 15\n"
      "DSP_interface 2\n"
      "pps_mode 1\n"
      "pps_duty 70000\n"  // 16-bit: 70000 - 65536
      "tcxo_ppb 2500\n"
      "fix_interval 200\n"
      "internal_LNA 1\n"
      "Lat -33.8568\n"
      "Lon 151.2153e0\n"
      "datum 17\n"
      "dgps_mode 1\n"
      "opmode 0x21\n"  // decimal only: reads 0
      "elev_mask 261\n"
      "sbas_prn 300\n"
      "sbas_test_mode 3\n"
      "ORB_PATH \\SDMMC\\orb\\\n"
      "DBG_FILE \\dbg.txt\n"
      "NV_FILE \\MyFlashDisk\\nv.dat\n");
  EXPECT_EQ(c.engine.tcxo_hz, 26000000u);
  EXPECT_EQ(c.host.nmea_com, 7);
  EXPECT_EQ(c.host.thread_orb_priority, 11);
  EXPECT_EQ(c.host.thread_dsp_priority, 12);
  EXPECT_EQ(c.host.thread_kor_priority, 13);
  EXPECT_EQ(c.host.thread_cmd_priority, 14);
  EXPECT_EQ(c.host.thread_boot_priority, 15);
  EXPECT_EQ(c.engine.interface_kind, 2);
  EXPECT_EQ(c.engine.pps_mode, 1);
  EXPECT_EQ(c.engine.pps_duty, 70000 - 65536);
  EXPECT_EQ(c.engine.tcxo_ppb, 2500);
  EXPECT_EQ(c.engine.fix_interval_ms, 200u);
  EXPECT_EQ(c.engine.internal_lna, 1);
  EXPECT_DOUBLE_EQ(c.engine.start_lat, -33.8568);
  EXPECT_DOUBLE_EQ(c.engine.start_lon, 151.2153);
  EXPECT_EQ(c.engine.datum_index, 17);
  EXPECT_EQ(c.engine.dgps_mode, 1);
  EXPECT_EQ(c.engine.opmode_flags, 0);
  EXPECT_EQ(c.engine.elev_mask_deg, 5);  // 261 keeps its low 8 bits
  EXPECT_EQ(c.engine.sbas_prn, 44);      // 300 keeps its low 8 bits
  EXPECT_EQ(c.engine.sbas_test_mode, 3);
  EXPECT_STREQ(c.host.orb_path, "\\SDMMC\\orb\\");
  EXPECT_EQ(Wide(c.host.dbg_file), u"\\dbg.txt");
  EXPECT_EQ(Wide(c.host.nv_file), u"\\MyFlashDisk\\nv.dat");
  EXPECT_EQ(c.engine.boot_bit_rate, 38400u);  // never from the file
}

struct PortCase {
  const char* text;
  const char16_t* expected;
};

TEST(KorConfig, BasebandPortName) {
  const PortCase cases[] = {
      {"", u"COM1"},
      {"DSP_COM 3\n", u"COM3:"},
      {"DSP_COM 0\n", u"COM0:"},
      {"DSP_COM 12345\n", u"COM12345:"},  // 9 characters + terminator fit
      {"DSP_COM 123456\n", u"COM1"},      // 10 + terminator do not: previous name stays
      {"DSP_COM -2147483648\n", u"COM1"},
      {"DSP_COM 4\nDSP_COM 123456\n", u"COM4:"},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Wide(Parse(c.text).host.dsp_port_name), c.expected);
  }
}

TEST(KorConfig, FileNamesThatDoNotFitKeepThePreviousName) {
  std::string name49 = std::string(1, '\\').append(48, 'a');
  std::string name50 = std::string(1, '\\').append(49, 'b');
  std::string name80 = std::string(1, '\\').append(79, 'c');
  std::u16string wide49(name49.begin(), name49.end());

  EXPECT_EQ(Wide(Parse("NV_FILE " + name49 + "\n").host.nv_file), wide49);
  EXPECT_EQ(Wide(Parse("NV_FILE " + name50 + "\n").host.nv_file), u"\\nvqgps.dat");
  EXPECT_EQ(Wide(Parse("NV_FILE " + name80 + "\n").host.nv_file), u"\\nvqgps.dat");
  EXPECT_EQ(Wide(Parse("DBG_FILE " + name50 + "\n").host.dbg_file), u"\\gpsdebug.log");
}

TEST(KorConfig, OrbPathKeepsAtMostFiftyCharacters) {
  std::string path80 = std::string(1, '\\').append(79, 'p');
  KorConfig c = Parse("ORB_PATH " + path80 + "\n");
  EXPECT_EQ(std::string(c.host.orb_path), path80.substr(0, 50));
}

TEST(KorConfig, LongLinesAreReadInPiecesOfNinetyNine) {
  // 98 blanks and the key fill the first piece; the value lands in the second piece,
  // which is then a line of its own with "57600" as its key.
  std::string line = std::string(91, ' ') + "baudrate 57600\n";
  EXPECT_EQ(Parse(line).engine.link_bit_rate, 115200u);
  // A second piece that is itself a setting is applied.
  std::string padded = std::string(99, ' ') + "baudrate 57600\n";
  EXPECT_EQ(Parse(padded).engine.link_bit_rate, 57600u);
  // A second piece starting with "#" is a comment.
  std::string commented = std::string(99, 'x') + "#baudrate 57600\n";
  EXPECT_EQ(Parse(commented).engine.link_bit_rate, 115200u);
}

TEST(KorConfig, OverlongTokensAreCutAtFiftyCharacters) {
  // A key of 60 characters matches nothing; a 60-digit value reads its first 50 digits.
  KorConfig c = Parse(std::string(60, 'k') + " 1\nfix_interval " + std::string(60, '9') + "\n");
  EXPECT_EQ(c.engine.link_bit_rate, 115200u);
  uint32_t expected = 0;
  for (int i = 0; i < 50; ++i) expected = expected * 10u + 9u;
  EXPECT_EQ(c.engine.fix_interval_ms, expected);
}

TEST(KorConfig, LineEndsAtNul) {
  const char text[] = "baudrate\0 57600\nTCXO_HZ 26000000\n";
  KorConfig c;
  Cfg_Set_Defaults(&c);
  Cfg_Apply_Text(&c, text, sizeof text - 1);
  EXPECT_EQ(c.engine.link_bit_rate, 115200u);
  EXPECT_EQ(c.engine.tcxo_hz, 26000000u);
}

TEST(KorConfig, CrLfReadsAsLfAcrossChunks) {
  // A CR that ends one chunk and the LF that starts the next are one line end.
  std::string text = "TCXO_HZ 26000000\r";
  std::string rest = "\nbaudrate 57600\r\n";
  KorConfig c;
  Cfg_Set_Defaults(&c);
  CfgLineReader reader;
  Cfg_Reader_Start(&reader);
  Cfg_Reader_Feed(&c, &reader, text.data(), text.size());
  Cfg_Reader_Feed(&c, &reader, rest.data(), rest.size());
  Cfg_Reader_Finish(&c, &reader);
  EXPECT_EQ(c.engine.tcxo_hz, 26000000u);
  EXPECT_EQ(c.engine.link_bit_rate, 57600u);
  // A lone CR is an ordinary separator.
  EXPECT_EQ(Parse("baudrate\r4800\n").engine.link_bit_rate, 4800u);
}

struct DoubleCase {
  const char* text;
  double expected;
};

TEST(KorConfig, FloatingPointValues) {
  const DoubleCase cases[] = {
      {"48.5", 48.5}, {"-0.25", -0.25}, {"+1e2", 100.0}, {"1.5e", 1.5}, {".5", 0.5},    {"7.", 7.0},
      {"abc", 0.0},   {"-", 0.0},       {"0x10", 0.0},   {"inf", 0.0},  {"12,5", 12.0},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(Parse(std::string("Lat ") + c.text + "\n").engine.start_lat, c.expected);
  }
}

}  // namespace
