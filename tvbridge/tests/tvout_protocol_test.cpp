// The line protocol and the configuration file, without a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvbridge/tvout_config.h"
#include "tvbridge/tvout_line.h"

namespace tvbridge {
namespace {

// Each coordinate is sent as its share of 255, rounded to the nearest whole number: 479 of 480
// gives 254.47, sent as 254, and 239 of 240 gives 253.94, also 254.
TEST(TvOutTouch, ScalesScreenPointsToThreeDigitsEach) {
  struct Case {
    int x, y, width, height;
    const char* expected;
  };
  const Case cases[] = {
      {479, 271, 480, 272, "$td254254\n"},  // the far corner stays below 255 on this screen
      {0, 0, 480, 272, "$td000000\n"},
      {240, 136, 480, 272, "$td128128\n"},  // 127.5 rounds up
      {319, 239, 320, 240, "$td254254\n"},
      {-5, 900, 480, 272, "$td000255\n"},  // outside the screen (captured stylus): held to the ends
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TouchLine(kTouchDown, c.x, c.y, c.width, c.height), c.expected) << c.x << "," << c.y;
  }
  // The x digits come first, and a y of 0 still fills its three places.
  EXPECT_EQ(TouchLine(kTouchUp, 479, 0, 480, 272), "$tu254000\n");
}

// Feeds the bytes and returns the kinds of the lines completed.
std::vector<TvLineKind> Kinds(const std::string& bytes, TvLineReader& reader) {
  // The reader belongs to the caller, who can go on feeding it or look at Line() and
  // DroppedLines() after the call.
  std::vector<TvLineKind> out;
  for (const char c : bytes) {
    if (reader.Push(static_cast<uint8_t>(c))) out.push_back(ClassifyLine(reader.Line()));
  }
  return out;
}

// A CR disappears wherever it stands, even inside the text, while an extra, missing or leading
// byte of another kind makes the line Ignored. A bare LF completes a line too, and that one is
// Ignored as well.
TEST(TvOutLines, AcknowledgementAndSuspendMatchExactlyWithCarriageReturnsIgnored) {
  struct Case {
    const char* bytes;
    std::vector<TvLineKind> kinds;
  };
  using K = TvLineKind;
  const Case cases[] = {
      {"$boot&ok\n", {K::BootAck}},
      {"$boot&ok\r\n", {K::BootAck}},
      {"$boot&\rok\r\r\n", {K::BootAck}},
      {"$boot&ok!\n", {K::Ignored}},
      {"$boot&o\n", {K::Ignored}},
      {" $boot&ok\n", {K::Ignored}},
      {"\n$suspend\n", {K::Ignored, K::Suspend}},
      {"$suspend", {}},  // no LF yet: nothing
      {"$boot&ok\n$suspend\r\n", {K::BootAck, K::Suspend}},
  };
  for (const Case& c : cases) {
    // Each case needs a new reader: the "$suspend" without its LF would otherwise run into the
    // first line of the next case.
    TvLineReader reader;
    EXPECT_EQ(Kinds(c.bytes, reader), c.kinds) << c.bytes;
  }
}

// The limit counts the bytes before the LF. One reader serves both halves, so the second also
// shows that an earlier long line leaves nothing behind.
TEST(TvOutLines, ALineOf510BytesPassesAndOneOf511IsDropped) {
  TvLineReader reader;
  const std::string longest = "$" + std::string(509, 'x') + "\n";
  ASSERT_EQ(Kinds(longest, reader).size(), 1u);
  // "$" and 509 times "x" make 510 bytes, and Line() keeps the LF as the 511th.
  EXPECT_EQ(reader.Line().size(), 511u);
  EXPECT_EQ(reader.DroppedLines(), 0u);

  // 511 bytes and the acknowledgement's text: the whole line goes, and the reader recovers.
  const std::string tooLong = std::string(503, 'y') + "$boot&ok\n" + "$boot&ok\n";
  // 503 + 8 = 511 bytes stand before the first LF, one too many. The end of that line is still
  // reported, but as Ignored, so an acknowledgement at its tail does not count.
  EXPECT_EQ(Kinds(tooLong, reader), (std::vector<TvLineKind>{TvLineKind::Ignored, TvLineKind::BootAck}));
  EXPECT_EQ(reader.DroppedLines(), 1u);
}

// Widens char by char, which is right only for ASCII text like that of these cases.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Port, baud rate and retry count differ from the defaults (COM1:, 115200, 3), so a setting that
// was not read shows up in the checks.
const char* kImageFile =
    "<TVOUT><CFGVERSION>1</CFGVERSION><MODULE>TVBRIDGE</MODULE>"
    "<TVBRIDGE><STOP_BITS>0</STOP_BITS><PORT_NUMBER>COM3:</PORT_NUMBER><BAUDRATE>57600</BAUDRATE><PARITY>2</PARITY>"
    "<DATA_BITS>7</DATA_BITS><RETRY_INTERVAL>250</RETRY_INTERVAL><CHECK_TIMER>300</CHECK_TIMER><RETRY_CNT>5</RETRY_CNT>"
    "<NO_ACK_AUTO_CLOSE>0</NO_ACK_AUTO_CLOSE></TVBRIDGE></TVOUT>";

TEST(TvOutConfigFile, BothEncodingsGiveTheSameSettings) {
  const std::string text = kImageFile;
  std::vector<uint8_t> ansi(text.begin(), text.end());
  // FF FE is the byte order mark of little-endian UTF-16; each ASCII character follows as its own
  // byte and then a zero.
  std::vector<uint8_t> utf16 = {0xFF, 0xFE};
  for (const char c : text) {
    utf16.push_back(static_cast<uint8_t>(c));
    utf16.push_back(0);
  }
  for (const auto& bytes : {ansi, utf16}) {
    TvOutConfig c;
    ASSERT_TRUE(ParseTvOutConfig(DecodeConfigText(bytes), c));
    EXPECT_EQ(c.version, u"1");
    EXPECT_EQ(c.module, u"TVBRIDGE");
    EXPECT_EQ(c.port, u"COM3:");
    EXPECT_EQ(c.baudRate, 57600u);
    EXPECT_EQ(c.parity, 2u);
    EXPECT_EQ(c.dataBits, 7);
    EXPECT_EQ(c.stopBits, 0);
    EXPECT_EQ(c.retryIntervalMs, 250u);
    EXPECT_EQ(c.checkTimerMs, 300u);
    EXPECT_EQ(c.retryCount, 5u);
    EXPECT_FALSE(c.autoClose);
  }
  // The UTF-16 bytes read as 8-bit text are no document: defaults.
  std::vector<uint8_t> noMark(utf16.begin() + 2, utf16.end());
  TvOutConfig c;
  EXPECT_FALSE(ParseTvOutConfig(DecodeConfigText(noMark), c));
  EXPECT_EQ(c.port, u"COM1:");
}

// MODULE names the element that holds the settings, so a file with module M but only an N element
// is refused, as is one without CFGVERSION. A value that is present but has no leading digit
// becomes 0, not the default: "x" gives 0 retries, while a missing RETRY_CNT gives 3.
TEST(TvOutConfigFile, MissingElementsKeepEveryDefaultAndValuesTakeLeadingDigits) {
  struct Case {
    const char* text;
    bool found;
    const char16_t* port;
    uint32_t baud;
    uint32_t retries;
  };
  const Case cases[] = {
      {"<R><CFGVERSION>1</CFGVERSION><MODULE>M</MODULE><M><BAUDRATE>9600baud</BAUDRATE><RETRY_CNT>x</RETRY_CNT></M></"
       "R>",
       true, u"COM1:", 9600, 0},
      {"<R><CFGVERSION>1</CFGVERSION><MODULE>M</MODULE><N><BAUDRATE>9600</BAUDRATE></N></R>", false, u"COM1:", 115200,
       3},
      {"<R><MODULE>M</MODULE><M><PORT_NUMBER>COM4:</PORT_NUMBER></M></R>", false, u"COM1:", 115200, 3},
      {"<R><CFGVERSION>2</CFGVERSION><MODULE>M</MODULE><M/></R>", true, u"COM1:", 115200, 3},
      {"<R><CFGVERSION>2</CFGVERSION><MODULE>M</MODULE><M><PORT_NUMBER>COM&#52;:</PORT_NUMBER></M>", false, u"COM1:",
       115200, 3},  // not closed: no document
      {"not xml", false, u"COM1:", 115200, 3},
      // Elements in any order, at the top and inside the module element.
      {"<R><M><RETRY_CNT>7</RETRY_CNT><X/><BAUDRATE>9600</BAUDRATE></M><MODULE>M</MODULE><CFGVERSION>1</CFGVERSION></"
       "R>",
       true, u"COM1:", 9600, 7},
  };
  // The settings are compared after a refused file too: the COM4: in the file without CFGVERSION
  // must not reach config.port.
  for (const Case& c : cases) {
    TvOutConfig config;
    EXPECT_EQ(ParseTvOutConfig(Wide(c.text), config), c.found) << c.text;
    EXPECT_EQ(config.port, c.port) << c.text;
    EXPECT_EQ(config.baudRate, c.baud) << c.text;
    EXPECT_EQ(config.retryCount, c.retries) << c.text;
  }
}

}  // namespace
}  // namespace tvbridge
