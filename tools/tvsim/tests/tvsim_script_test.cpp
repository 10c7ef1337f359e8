// The simulated unit's script: what it accepts and how it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tools/tvsim/tv_script.h"

namespace tvsim {
namespace {

// Runs whole scripts through ParseTvScript and looks at whether they are accepted and, when
// refused, whether the message holds a telling fragment, such as the line number or the offending
// key. The fragments leave the rest of the wording free to change. The last script checks the
// values that stand when a record or a count is left out.
TEST(TvScript, RecordsAndTheirRefusals) {
  struct Case {
    const char* text;
    bool ok;
    const char* errorHas;
  };
  const Case cases[] = {
      {"link up at=300\nlink down at=9000 # later\n\n", true, ""},
      {"ack-delay ms=200\nno-ack count=2\ncrlf\nextra-byte\n", true, ""},
      {"drop at=10 count=3 to=unit\ncorrupt at=5\nreset at=800 ms=700\nsuspend at=4000\n", true, ""},
      {"link sideways at=3\n", false, "line 1"},
      {"link up\n", false, "at=ms"},
      {"crlf\nsuspend at=soon\n", false, "line 2"},
      {"drop at=1 count=0\n", false, "count"},
      {"drop at=1 to=nowhere\n", false, "to="},
      {"reset at=1 ms=9999999\n", false, "reset"},
      {"crlf loud=1\n", false, "unknown key"},
      {"at=5\n", false, "no record name"},
      {"dance\n", false, "unknown record"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto s = ParseTvScript(c.text, &error);
    EXPECT_EQ(s.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.text << " -> " << error;
    }
  }
  // A null error pointer is allowed; no-ack without a count means that no boot is ever answered.
  const auto s = ParseTvScript("no-ack\n", nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->unansweredBoots, UINT32_MAX);
  EXPECT_EQ(s->ackDelayMs, 20u);
}

}  // namespace
}  // namespace tvsim
