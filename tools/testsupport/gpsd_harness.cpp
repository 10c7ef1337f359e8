/*
 * Runs the installed gpsd and gpsdecode programs as child processes and talks to the daemon over
 * loopback TCP. A caller finds the executable, takes a port from FreeTcpPort, hands it to
 * GpsdProcess::Start and then to GpsdClient::Connect, which retries until the daemon listens.
 * GpsdecodeTpv needs no daemon: it passes sentences and reports through files in the given
 * directory. Received bytes gather in pending_ until they form lines, so one WaitForLine call goes
 * on where the previous one stopped.
 */
#include "tools/testsupport/gpsd_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace gpsd_harness {

std::string FindGpsd() {
  for (const char* p : {"/usr/sbin/gpsd", "/usr/bin/gpsd", "/usr/local/sbin/gpsd"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

std::string FindGpsdecode() {
  for (const char* p : {"/usr/bin/gpsdecode", "/usr/local/bin/gpsdecode"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

bool GpsdecodeTpv(const std::string& gpsdecode, const std::filesystem::path& dir, const std::string& nmea,
                  std::vector<std::string>* tpv, std::string* error) {
  const std::string in_path = (dir / "gpsdecode.in").string();
  const std::string out_path = (dir / "gpsdecode.out").string();
  // The temporary stream closes at the end of this statement, so the input is on file before the
  // child opens it.
  std::ofstream(in_path, std::ios::binary) << nmea;
  std::vector<std::string> args = {gpsdecode, "-j"};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, gpsdecode.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  // The order matters: pid means nothing unless the spawn succeeded, and status nothing unless
  // waitpid returned this child. Death by a signal counts as failure too, and *tpv then keeps its
  // old content.
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = gpsdecode + " failed";
    return false;
  }
  std::ifstream out(out_path);
  std::string line;
  tpv->clear();
  while (std::getline(out, line)) {
    if (line.find("\"class\":\"TPV\"") != std::string::npos) tpv->push_back(line);
  }
  return true;
}

int FreeTcpPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads back the choice.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

bool GpsdProcess::Start(const std::string& gpsd, const std::filesystem::path& dir, int port, const std::string& tty) {
  log_ = dir / "gpsd.log";
  std::string sock = (dir / "gpsd.sock").string();
  std::string port_text = std::to_string(port);
  // -N keeps gpsd in the foreground, so pid_ is the daemon itself and not a parent that has
  // already exited. -n reads the device without waiting for a client.
  std::vector<std::string> args = {gpsd, "-N", "-n", "-b", "-D", "3", "-F", sock, "-S", port_text, tty};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added, so stdout is already the log when stderr is joined to it.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  int rc = posix_spawn(&pid_, gpsd.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling it.
  if (rc != 0) pid_ = -1;
  return pid_ > 0;
}

std::string GpsdProcess::Log() const {
  std::ifstream in(log_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

GpsdProcess::~GpsdProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool GpsdClient::Connect(int port, std::chrono::milliseconds within) {
  auto until = Clock::now() + within;
  while (Clock::now() < until) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // recv gives up after 200 ms, so WaitForLine can look at its deadline while gpsd is silent.
      timeval tv{0, 200000};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      return true;
    }
    ::close(fd_);
    fd_ = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void GpsdClient::Send(const std::string& text) { (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }

bool GpsdClient::WaitForLine(const std::vector<std::string>& needles, std::chrono::milliseconds within) {
  auto until = Clock::now() + within;
  while (Clock::now() < until) {
    size_t nl;
    // Lines passed over are consumed and survive only in the transcript; lines behind a match stay
    // in pending_ for the next call.
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      transcript_ += line + "\n";
      bool all = true;
      for (const std::string& n : needles) all = all && line.find(n) != std::string::npos;
      if (all) {
        last_ = line;
        return true;
      }
    }
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) pending_.append(buf, static_cast<size_t>(n));
  }
  return false;
}

GpsdClient::~GpsdClient() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace gpsd_harness
