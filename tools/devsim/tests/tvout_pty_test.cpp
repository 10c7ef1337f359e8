// "devsim tvout --pty LINK" against the standalone unit "tvsim --pty LINK": the route of the
// unit's README, on the host's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/pty_peer.h"

namespace devsim::test {
namespace {

namespace fs = std::filesystem;

TEST(TvoutPty, TheBridgeRunsAgainstTheStandaloneUnitUntilDevsimClosesIt) {
  const std::string exe = std::string(NAV_BINARY_DIR) + "/tools/tvsim/tvsim";
  if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "simulator program not built: " << exe;
  const fs::path dir = fs::temp_directory_path() / ("tvout_pty_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path link = dir / "tv0", log = dir / "unit.log";
  const testsupport::PtyPeer tvUnit(exe, link, {"--log", log.string()});
  ASSERT_TRUE(tvUnit.Ready());

  const auto r = RunDevsim({"tvout", "--pty", link.string(), "--tap", "479,271", "--for", "4000"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("the device on the host's clock"), std::string::npos) << r.out;
  // The unit answered the boot in time: the bridge stays up and forwards the tap.
  EXPECT_NE(r.out.find("bridge still open after 4000 ms"), std::string::npos) << r.out;
  const std::string unit = ReadFileText(log.string());
  EXPECT_NE(unit.find("$boot"), std::string::npos) << unit;
  EXPECT_NE(unit.find("$td254254"), std::string::npos) << unit;
  EXPECT_NE(unit.find("$tu254254"), std::string::npos) << unit;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace devsim::test
