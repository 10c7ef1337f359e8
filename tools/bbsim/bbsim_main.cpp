// Standalone simulated baseband on a pseudo-terminal: bbsim [--faults FILE] [--period MS] [--link PATH]
// Prints the terminal's path; runs in real time until interrupted.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tools/bbsim/bbsim.h"

namespace {

using ce::sim::DeviceMicros;

volatile std::sig_atomic_t g_stop = 0;  // set by the signal handler only
void OnSignal(int) { g_stop = 1; }

class PtyLink : public ce::sim::SerialPeerLink {
 public:
  PtyLink(int fd, const bbsim::BbSim* sim) : fd_(fd), sim_(sim), start_(std::chrono::steady_clock::now()) {}
  DeviceMicros Now() const override {
    return static_cast<DeviceMicros>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  // A pseudo-terminal has no speed of its own: the line always matches the simulator's.
  ce::sim::LineState Line() const override {
    ce::sim::LineState l;
    l.baud = sim_->Baud();
    return l;
  }
  void SendToDevice(std::span<const uint8_t> bytes, DeviceMicros at) override {
    auto& q = out_[{at, seq_++}];
    q.assign(bytes.begin(), bytes.end());
  }
  void WakeAt(DeviceMicros at) override { wakes_.insert(at); }
  void SetModemLines(bool, bool, bool, bool) override {}

  int fd_;
  const bbsim::BbSim* sim_;
  std::chrono::steady_clock::time_point start_;
  uint64_t seq_ = 0;
  std::map<std::pair<DeviceMicros, uint64_t>, std::vector<uint8_t>> out_;
  std::set<DeviceMicros> wakes_;
};

int Usage() {
  std::fprintf(stderr, "usage: bbsim [--faults FILE] [--period MS] [--link PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string faults_file, link_path;
  uint32_t period = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--faults" && i + 1 < argc) {
      faults_file = argv[++i];
    } else if (a == "--period" && i + 1 < argc) {
      period = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (period < 10 || period > 60000) return Usage();
    } else if (a == "--link" && i + 1 < argc) {
      link_path = argv[++i];
    } else {
      return Usage();
    }
  }
  bbsim::BbSim sim;
  sim.SetEpochPeriodMs(period);
  if (!faults_file.empty()) {
    std::ifstream in(faults_file);
    if (!in) {
      std::fprintf(stderr, "bbsim: cannot open %s\n", faults_file.c_str());
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    if (!sim.LoadFaults(ss.str(), &error)) {
      std::fprintf(stderr, "bbsim: %s: %s\n", faults_file.c_str(), error.c_str());
      return 1;
    }
  }
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    std::perror("bbsim: pseudo-terminal");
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
  if (!link_path.empty()) {
    unlink(link_path.c_str());
    if (symlink(name, link_path.c_str()) != 0) std::perror("bbsim: link");
  }
  std::printf("%s\n", name);
  std::fflush(stdout);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: a signal ends a blocking call
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Output that nobody reads is dropped rather than blocking the simulator.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  PtyLink link(fd, &sim);
  sim.OnAttach(link);
  uint8_t buf[512];
  while (g_stop == 0) {
    const DeviceMicros now = link.Now();
    while (!link.wakes_.empty() && *link.wakes_.begin() <= now) {
      const DeviceMicros w = *link.wakes_.begin();
      link.wakes_.erase(link.wakes_.begin());
      sim.OnWake(w);
    }
    while (!link.out_.empty() && link.out_.begin()->first.first <= now) {
      const auto& b = link.out_.begin()->second;
      size_t off = 0;
      while (off < b.size()) {
        const ssize_t n = write(fd, b.data() + off, b.size() - off);
        if (n <= 0) break;  // full or closed: the rest is lost on the line
        off += static_cast<size_t>(n);
      }
      link.out_.erase(link.out_.begin());
    }
    DeviceMicros next = now + 50000;
    if (!link.wakes_.empty()) next = std::min(next, *link.wakes_.begin());
    if (!link.out_.empty()) next = std::min(next, link.out_.begin()->first.first);
    pollfd p{fd, POLLIN, 0};
    const int timeout = static_cast<int>((next > now ? next - now + 999 : 0) / 1000);
    if (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) sim.OnDeviceWrite(std::span<const uint8_t>(buf, static_cast<size_t>(n)), link.Line(), link.Now());
    }
  }
  if (!link_path.empty()) unlink(link_path.c_str());
  close(fd);
  return 0;
}
