// Dial-up operator profiles ("DunInfo%d.xml"): element order, encodings, CDATA and entities.
#include <gtest/gtest.h>

#include <string>

#include "bluetooth/pairlink/cfg_info.h"

namespace {

// Feeds CCfgInfo::ReadConfigBytes profiles built in memory and checks both its result and the
// texts it leaves behind. The helper here puts the head and an OP1 element inside DUNINFO; PROJECT
// in the head has to name that inner element, as the default head does. One test reads a complete
// profile through the getters, the other runs a table of variants, each on a new CCfgInfo so that
// no text carries over from the row before.
std::string Profile(const std::string& inner,
                    const std::string& head = "<CFGVERSION>2</CFGVERSION><PROJECT>OP1</PROJECT>") {
  return "<?xml version=\"1.0\"?>\r\n<DUNINFO>" + head + "<OP1>" + inner + "</OP1></DUNINFO>";
}

// The sequence &amp; stands once as plain text and once inside CDATA, so the reader must decode
// the first to & and keep the second as five characters.
const std::string kAll =
    "<VERSION>1.0</VERSION><OPERATORNAME>Op &amp; Co</OPERATORNAME><APN>internet</APN>"
    "<PHONENUMBER>*99#</PHONENUMBER><USERNAME>user</USERNAME><PASSWORD><![CDATA[p<w>&amp;]]></PASSWORD>"
    "<ATINITSTRING></ATINITSTRING>";

// Puts a zero byte after each character, which gives little-endian UTF-16 for ASCII input only:
// "A" becomes 41 00. With the mark, FF FE goes in front.
std::string Utf16(const std::string& ascii, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE") : std::string();
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST(DunProfile, ReadsTheNineTexts) {
  CCfgInfo cfg;
  ASSERT_EQ(cfg.ReadConfigBytes(Profile(kAll)), 1);
  EXPECT_EQ(cfg.Get(CCfgInfo::CFGVERSION), u"2");
  EXPECT_EQ(cfg.Get(CCfgInfo::PROJECT), u"OP1");
  EXPECT_EQ(cfg.Get(CCfgInfo::VERSION), u"1.0");
  EXPECT_EQ(cfg.GetOperatorName(), u"Op & Co");
  EXPECT_EQ(cfg.GetApn(), u"internet");
  EXPECT_EQ(cfg.GetPhoneNumber(), u"*99#");
  EXPECT_EQ(cfg.GetUserName(), u"user");
  EXPECT_EQ(cfg.GetPassword(), u"p<w>&amp;");  // CDATA taken unchanged
  EXPECT_EQ(cfg.Get(CCfgInfo::ATINITSTRING), u"");
}

TEST(DunProfile, OrderEncodingAndMissingElements) {
  const std::string reordered =
      "<PASSWORD>pw</PASSWORD><ATINITSTRING/><APN>web</APN><USERNAME>u</USERNAME><PHONENUMBER>*99#</PHONENUMBER>"
      "<OPERATORNAME>Op</OPERATORNAME><VERSION>1</VERSION>";
  // A result of 0 does not imply an empty apn: without PASSWORD the read fails, yet the APN is
  // already "a".
  const struct {
    const char* what;
    std::string bytes;
    int result;
    std::u16string apn;
  } cases[] = {
      {"inner elements in any order", Profile(reordered), 1, u"web"},
      {"PROJECT before CFGVERSION", Profile(kAll, "<PROJECT>OP1</PROJECT><CFGVERSION>2</CFGVERSION>"), 0, u""},
      {"UTF-16 with its mark", Utf16(Profile(kAll), true), 1, u"internet"},
      {"UTF-16 without a mark is 8-bit text", Utf16(Profile(kAll), false), 0, u""},
      {"8-bit text in the code page",
       Profile("<VERSION>1</VERSION><OPERATORNAME>Op\xE9</OPERATORNAME><APN>a</APN>"
               "<PHONENUMBER>1</PHONENUMBER><USERNAME/><PASSWORD/><ATINITSTRING/>"),
       1, u"a"},
      {"no PASSWORD",
       Profile("<VERSION>1</VERSION><OPERATORNAME>Op</OPERATORNAME><APN>a</APN>"
               "<PHONENUMBER>1</PHONENUMBER><USERNAME/><ATINITSTRING/>"),
       0, u"a"},
      {"project element missing", "<D><CFGVERSION>1</CFGVERSION><PROJECT>OP2</PROJECT><OP1>" + kAll + "</OP1></D>", 0,
       u""},
      {"not XML", "no markup", 0, u""},
      {"empty", "", 0, u""},
  };
  for (const auto& c : cases) {
    CCfgInfo cfg;
    EXPECT_EQ(cfg.ReadConfigBytes(c.bytes), c.result) << c.what;
    EXPECT_EQ(cfg.GetApn(), c.apn) << c.what;  // texts found before a failure stay set
  }
  // The table compares only the APN, so the conversion of byte E9 in the operator name is checked
  // here.
  CCfgInfo latin;
  ASSERT_EQ(latin.ReadConfigBytes(Profile("<VERSION>1</VERSION><OPERATORNAME>Op\xE9</OPERATORNAME><APN>a</APN>"
                                          "<PHONENUMBER>1</PHONENUMBER><USERNAME/><PASSWORD/><ATINITSTRING/>")),
            1);
  EXPECT_EQ(latin.GetOperatorName(), u"Op\u00E9");
}

}  // namespace
