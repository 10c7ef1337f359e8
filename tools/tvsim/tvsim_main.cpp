// Standalone simulated TV-out unit on a pseudo-terminal:
//   tvsim --pty LINK [--script FILE] [--log FILE]
// LINK becomes a symbolic link to the owner-only terminal (for "devsim tvout --pty LINK").
// Link reports are the device side's business here; the unit runs in real time until
// interrupted.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "tools/tvsim/tvsim.h"

namespace {

using ce::sim::DeviceMicros;

volatile std::sig_atomic_t g_stop = 0;  // set by the signal handler only
void OnSignal(int) { g_stop = 1; }

class PtyLink : public ce::sim::SerialPeerLink {
 public:
  PtyLink() : start_(std::chrono::steady_clock::now()) {}
  DeviceMicros Now() const override {
    return static_cast<DeviceMicros>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  ce::sim::LineState Line() const override {
    ce::sim::LineState l;
    l.baud = 115200;
    return l;
  }
  void SendToDevice(std::span<const uint8_t> bytes, DeviceMicros at) override {
    out_[{std::max(at, Now()), seq_++}].assign(bytes.begin(), bytes.end());
  }
  void WakeAt(DeviceMicros at) override { wakes_.insert(at); }
  void SetModemLines(bool, bool, bool, bool) override {}

  std::chrono::steady_clock::time_point start_;
  uint64_t seq_ = 0;
  std::map<std::pair<DeviceMicros, uint64_t>, std::vector<uint8_t>> out_;
  std::set<DeviceMicros> wakes_;
};

int Usage() {
  std::fprintf(stderr, "usage: tvsim --pty LINK [--script FILE] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link_path, script_file, log_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--pty") link_path = argv[++i];
    else if (a == "--script") script_file = argv[++i];
    else if (a == "--log") log_file = argv[++i];
    else return Usage();
  }
  if (link_path.empty()) return Usage();
  std::string error;
  tvsim::TvScript script = tvsim::DefaultTvScript();
  if (!script_file.empty()) {
    std::ifstream in(script_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = in ? tvsim::ParseTvScript(text, &error) : std::nullopt;
    if (!parsed) {
      std::fprintf(stderr, "tvsim: %s: %s\n", script_file.c_str(), in ? error.c_str() : "cannot read");
      return 1;
    }
    script = std::move(*parsed);
  }
  auto sim = std::make_shared<tvsim::TvSim>(std::move(script));
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    std::perror("tvsim: pseudo-terminal");
    return 1;
  }
  const char* name = ptsname(fd);
  if (name == nullptr) return 1;
  chmod(name, 0600);
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  struct stat st {};
  if (lstat(link_path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "tvsim: %s exists and is no link\n", link_path.c_str());
      return 1;
    }
    unlink(link_path.c_str());
  }
  if (symlink(name, link_path.c_str()) != 0) {
    std::perror("tvsim: link");
    return 1;
  }
  std::printf("%s\n", name);
  std::fflush(stdout);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  PtyLink link;
  sim->OnAttach(link);
  uint8_t buf[512];
  size_t logged = 0;
  while (g_stop == 0) {
    const DeviceMicros now = link.Now();
    while (!link.wakes_.empty() && *link.wakes_.begin() <= now) {
      const DeviceMicros w = *link.wakes_.begin();
      link.wakes_.erase(link.wakes_.begin());
      sim->OnWake(w);
    }
    while (!link.out_.empty() && link.out_.begin()->first.first <= now) {
      const auto& b = link.out_.begin()->second;
      size_t off = 0;
      while (off < b.size()) {
        const ssize_t n = write(fd, b.data() + off, b.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      link.out_.erase(link.out_.begin());
    }
    if (!log_file.empty()) {
      const auto log = sim->Log();
      if (log.size() > logged) {
        std::ofstream out(log_file, std::ios::app);
        for (; logged < log.size(); ++logged)
          out << log[logged].deviceMs << ' ' << log[logged].direction << ' ' << log[logged].text << "\n";
      }
    }
    DeviceMicros next = now + 20000;
    if (!link.wakes_.empty()) next = std::min(next, *link.wakes_.begin());
    if (!link.out_.empty()) next = std::min(next, link.out_.begin()->first.first);
    pollfd p{fd, POLLIN, 0};
    const int timeout = static_cast<int>((next > now ? next - now + 999 : 0) / 1000);
    if (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) sim->OnDeviceWrite(std::span<const uint8_t>(buf, static_cast<size_t>(n)), link.Line(), link.Now());
    }
  }
  unlink(link_path.c_str());
  close(fd);
  return 0;
}
