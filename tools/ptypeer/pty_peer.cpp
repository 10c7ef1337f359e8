/*
 * Drives a simulated serial peer from one loop around the master side of a pseudo-terminal.
 * PtyLink holds two time-ordered queues, bytes to send and wake times, which the peer fills
 * through its link calls and RunOnPty drains as the steady clock reaches them. Bytes written by a
 * client go from the loop straight to the peer. The terminal and its symbolic link must exist
 * before the peer is attached; a flag set on SIGINT or SIGTERM ends the loop, and cleanup follows.
 */
#include "tools/ptypeer/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace ptypeer {
namespace {

using ce::sim::DeviceMicros;

volatile std::sig_atomic_t g_stop = 0;  // set by the signal handler only
void OnSignal(int) { g_stop = 1; }

class PtyLink : public ce::sim::SerialPeerLink {
 public:
  // Times are microseconds since this construction, on a clock that changes to the system time do
  // not move.
  explicit PtyLink(std::function<uint32_t()> baud) : baud_(std::move(baud)), start_(std::chrono::steady_clock::now()) {}
  DeviceMicros Now() const override {
    return static_cast<DeviceMicros>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  // A pseudo-terminal has no speed of its own: the line always matches the peer's.
  ce::sim::LineState Line() const override {
    ce::sim::LineState l;
    l.baud = baud_();
    return l;
  }
  void SendToDevice(std::span<const uint8_t> bytes, DeviceMicros at) override {
    // A time already past is raised to now. The running number keeps sends due at the same
    // microsecond apart and in call order.
    out_[{std::max(at, Now()), seq_++}].assign(bytes.begin(), bytes.end());
  }
  // Being a set, it merges requests for the same microsecond into one wake.
  void WakeAt(DeviceMicros at) override { wakes_.insert(at); }
  void SetModemLines(bool, bool, bool, bool) override {}

  std::function<uint32_t()> baud_;
  std::chrono::steady_clock::time_point start_;
  uint64_t seq_ = 0;
  std::map<std::pair<DeviceMicros, uint64_t>, std::vector<uint8_t>> out_;
  std::set<DeviceMicros> wakes_;
};

// The owner-only raw terminal's master side; -1 on failure (reported).
int OpenTerminal(const std::string& program, std::string* name, int* keeper) {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    std::perror((program + ": pseudo-terminal").c_str());
    if (fd >= 0) close(fd);
    return -1;
  }
  const char* path = ptsname(fd);
  if (path == nullptr) {
    close(fd);
    return -1;
  }
  *name = path;
  chmod(path, 0600);
  // A side of our own stays open, so that the terminal never reads as hung up (poll would then
  // return at once, over and over) between two clients.
  *keeper = open(path, O_RDWR | O_NOCTTY);
  termios t{};
  // Without raw mode the terminal would echo the peer's bytes back to it and alter line ends and
  // control characters in binary data.
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

bool MakeLink(const std::string& program, const std::string& target, const std::string& link) {
  struct stat st {};
  // lstat sees the link itself, so one left dangling by an ended run is found and replaced; with
  // stat it would seem absent and symlink would fail.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "%s: %s exists and is no link\n", program.c_str(), link.c_str());
      return false;
    }
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::perror((program + ": link").c_str());
    return false;
  }
  return true;
}

// RunOnPty makes the descriptor non-blocking first, so a full terminal ends this loop instead of
// stalling the peer; a partial write goes on from off.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) break;  // full or closed: the rest is lost on the line
    off += static_cast<size_t>(n);
  }
}

}  // namespace

int RunOnPty(ce::sim::SerialPeer& peer, const PtyOptions& options) {
  std::string name;
  int keeper = -1;
  const int fd = OpenTerminal(options.program, &name, &keeper);
  if (fd < 0) return 1;
  if (!options.linkPath.empty() && !MakeLink(options.program, name, options.linkPath)) {
    if (keeper >= 0) close(keeper);
    close(fd);
    return 1;
  }
  std::printf("%s\n", name.c_str());
  std::fflush(stdout);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: a signal ends a blocking call
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  PtyLink link(options.baud);
  peer.OnAttach(link);
  uint8_t buf[512];
  while (g_stop == 0) {
    const DeviceMicros now = link.Now();
    while (!link.wakes_.empty() && *link.wakes_.begin() <= now) {
      const DeviceMicros w = *link.wakes_.begin();
      // Erased before the call, so that OnWake can ask for the same time again without losing it.
      link.wakes_.erase(link.wakes_.begin());
      peer.OnWake(w);
    }
    while (!link.out_.empty() && link.out_.begin()->first.first <= now) {
      WriteAll(fd, link.out_.begin()->second);
      link.out_.erase(link.out_.begin());
    }
    if (options.afterStep) options.afterStep();
    DeviceMicros next = now + options.idleStep;
    if (!link.wakes_.empty()) next = std::min(next, *link.wakes_.begin());
    if (!link.out_.empty()) next = std::min(next, link.out_.begin()->first.first);
    pollfd p{fd, POLLIN, 0};
    // Rounded up to whole milliseconds: 1 us waits 1 ms and 20000 us waits 20 ms. Rounding down
    // would make the loop spin through the last fraction before an event.
    const int timeout = static_cast<int>((next > now ? next - now + 999 : 0) / 1000);
    // A signal makes poll return -1, so the read is skipped and the loop condition sees the flag.
    if (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) peer.OnDeviceWrite(std::span<const uint8_t>(buf, static_cast<size_t>(n)), link.Line(), link.Now());
    }
  }
  if (!options.linkPath.empty()) unlink(options.linkPath.c_str());
  if (keeper >= 0) close(keeper);
  close(fd);
  return 0;
}

}  // namespace ptypeer
