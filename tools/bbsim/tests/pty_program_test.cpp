// The standalone simulator on a pseudo-terminal answers a link check like the in-process one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/link/dsp_packet.h"

namespace {

// Each word goes out low byte first, so 288 (0x0120) becomes 0x20, 0x01; the group is added to the
// base id to form the frame's id.
std::vector<uint8_t> Command(uint8_t group, std::vector<uint16_t> words) {
  std::vector<uint8_t> payload;
  for (uint16_t w : words) {
    payload.push_back(static_cast<uint8_t>(w));
    payload.push_back(static_cast<uint8_t>(w >> 8));
  }
  return Dsp_Frame_Bytes(static_cast<uint16_t>(kDspIdBase + group), payload.data(),
                         static_cast<uint32_t>(payload.size()));
}

// The wait of `ms` applies to each poll, not to the whole call. A timeout, end of file or error
// returns what has come so far, so callers check the size. It never reads past `want`, which
// leaves the next frame's bytes in the descriptor.
std::vector<uint8_t> ReadFor(int fd, size_t want, int ms) {
  std::vector<uint8_t> got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    uint8_t buf[64];
    const size_t room = want - got.size() < sizeof buf ? want - got.size() : sizeof buf;
    const ssize_t n = read(fd, buf, room);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Reads whole frames until one on `channel` arrives; empty when none within the time.
std::vector<uint8_t> ReadFrame(int fd, uint8_t channel, int ms) {
  // The limit of 16 frames ends the search even if other channels keep sending.
  for (int i = 0; i < 16; ++i) {
    auto head = ReadFor(fd, 4, ms);
    if (head.size() < 4 || head[0] != 0x04 || head[1] != 0x24) return {};
    const size_t len = head[2] | (head[3] << 8);
    // The length field counts the whole frame: 0x0B 0x00 means 11 bytes, of which 7 follow the
    // four already read.
    auto rest = ReadFor(fd, len - 4, ms);
    if (rest.size() != len - 4) return {};
    head.insert(head.end(), rest.begin(), rest.end());
    if (head[4] == channel) return head;
  }
  return {};
}

}  // namespace

TEST(PtyProgram, AnswersLinkCheckAndDivisors) {
  const std::string exe = std::string(NAV_BINARY_DIR) + "/tools/bbsim/bbsim";
  if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "simulator program not built: " << exe;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit leaves the forked copy without running the test
    // program's exit handlers or flushing its buffers twice.
    _exit(127);
  }
  // With the parent's write end closed, a simulator that dies early gives end of file instead of a
  // full poll timeout.
  close(out[1]);
  // The simulator is stopped whatever the test's outcome.
  struct Child {
    pid_t pid;
    int status = 0;
    // Set once the normal path has waited, so the destructor doesn't signal a pid that may already
    // belong to another process.
    bool reaped = false;
    ~Child() {
      if (!reaped) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
      }
    }
  } child{pid};
  char name[128] = {};
  size_t len = 0;
  // The simulator prints the terminal's name as its first line; reading single bytes stops at the
  // newline, which the terminator then overwrites.
  while (len + 1 < sizeof name) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    if (read(out[0], name + len, 1) != 1 || name[len] == '\n') break;
    ++len;
  }
  name[len] = '\0';
  const int fd = open(name, O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    termios t{};
    tcgetattr(fd, &t);
    // Without raw mode the line discipline could echo or translate binary bytes, such as the 0x0D
    // that ends a frame.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    auto check = Command(8, {25});
    ASSERT_EQ(write(fd, check.data(), check.size()), static_cast<ssize_t>(check.size()));
    const auto reply = ReadFor(fd, 11, 3000);
    // The ninth byte is the XOR of the nonzero bytes from the length up to it, here 0x42.
    const std::vector<uint8_t> want = {
        0x04, 0x24, 0x0B, 0x00, 0x1D, 0xFF, 0x01, 0xAA, static_cast<uint8_t>(0x0B ^ 0x1D ^ 0xFF ^ 0x01 ^ 0xAA),
        0x0D, 0x0A};
    EXPECT_EQ(reply, want);
    auto div = Command(8, {20, 288, 426});
    ASSERT_EQ(write(fd, div.data(), div.size()), static_cast<ssize_t>(div.size()));
    const auto ack = ReadFor(fd, 11, 3000);
    ASSERT_EQ(ack.size(), 11u);
    EXPECT_EQ(ack[6], 22);
    // Second divisor, ready report, ready notice, then the baud change in two steps.
    ASSERT_EQ(write(fd, div.data(), div.size()), static_cast<ssize_t>(div.size()));
    EXPECT_EQ(ReadFrame(fd, 29, 3000).at(6), 22);
    const auto ready = ReadFrame(fd, 47, 3000);
    ASSERT_EQ(ready.size(), 25u);
    EXPECT_EQ(ready[6], 16);
    for (const auto& cmd : {Command(29, {16}), Command(8, {21, 0x0080}), Command(8, {21, 0x0080})}) {
      ASSERT_EQ(write(fd, cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
      // Byte 4 holds the group, so only the two group 8 commands wait for an acknowledgement.
      if (cmd[4] == 8) {
        const auto a = ReadFrame(fd, 29, 3000);
        ASSERT_EQ(a.size(), 11u);
        EXPECT_EQ(a[6], 23);
      }
    }
    // The same link check that reported 1 at the start now reports 4.
    ASSERT_EQ(write(fd, check.data(), check.size()), static_cast<ssize_t>(check.size()));
    const auto stage = ReadFrame(fd, 29, 3000);
    ASSERT_EQ(stage.size(), 11u);
    EXPECT_EQ(stage[6], 4);  // line at the target speed
    close(fd);
  }
  // Stopped and reaped before the assertion on `fd`, so a failed open still ends the child in
  // order.
  kill(pid, SIGTERM);
  waitpid(pid, &child.status, 0);
  child.reaped = true;
  const int status = child.status;
  close(out[0]);
  ASSERT_GE(fd, 0) << "could not open " << name;
  // A process killed by SIGTERM's default action would fail this; the simulator must catch the
  // signal and exit with 0.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A --link path that is a regular file is refused and left as it is.
TEST(PtyProgram, RefusesALinkPathThatIsAFile) {
  const std::string exe = std::string(NAV_BINARY_DIR) + "/tools/bbsim/bbsim";
  if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "simulator program not built: " << exe;
  const std::string file = testing::TempDir() + "bbsim_link_" + std::to_string(getpid());
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("keep", f);
  std::fclose(f);
  const std::string command = exe + " --link " + file + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  char text[8] = {};
  f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Up to 7 bytes are requested, so anything appended to the file would change the count of 4.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(text, "keep");
  std::remove(file.c_str());
}
