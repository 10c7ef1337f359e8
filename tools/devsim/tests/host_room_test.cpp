// A host with no room for the device's files: devsim says which file found none and ends with
// status 1, whether the room ran out in its copy of the image, in its own install of the
// programs or in a program's write. The host's file-size limit stands in for a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "tools/devsim/tests/devsim_run.h"

namespace {

using devsim::test::RunDevsim;
using devsim::test::Scratch;

// The host's file-size limit for as long as it lives; a write past it fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
};

TEST(HostRoom, ABootWithNoRoomOnTheHostSaysWhichFileFoundNone) {
  Scratch scratch("host_room");
  const std::string booted = (scratch.Path() / "booted").string();
  {
    const auto first = RunDevsim({"boot", "--seconds", "1", "--root", booted});
    ASSERT_EQ(first.code, 0) << first.err;
  }
  const struct {
    const char* name;
    std::string root;
    rlim_t limit;
    std::string said;  // what devsim names
  } cases[] = {
      // No byte fits: the first marker devsim writes over on the booted root.
      {"no byte", booted, 0, "devsim: no room on the host disk for " + booted + "/fs/ShellDisk/Shell/"},
      // The programs' markers fit, the audio player's artwork does not.
      {"a few kilobytes", booted, 4096, "devsim: no room on the host disk for " + booted},
      // A new root: the image's copy.
      {"a new root", (scratch.Path() / "new").string(), 4096,
       "devsim: no room on the host disk for " + (scratch.Path() / "new").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devsim::test::DevsimOutput r;
    {
      FileSizeLimit limit(c.limit);
      r = RunDevsim({"boot", "--seconds", "5", "--root", c.root});
    }
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line\n" << r.err;
  }
  // With room again the booted root boots.
  const auto again = RunDevsim({"boot", "--seconds", "1", "--root", booted});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.err.find("no room"), std::string::npos) << again.err;
}

}  // namespace
