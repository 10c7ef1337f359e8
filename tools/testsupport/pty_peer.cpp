/*
 * Forks and runs a program with its standard output sent to /dev/null, polls until its link
 * appears, and on destruction sends SIGTERM and waits for the exit.
 */
#include "tools/testsupport/pty_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

PtyPeer::PtyPeer(const std::string& exe, const std::filesystem::path& link, const std::vector<std::string>& args) {
  std::vector<std::string> words{exe, "--pty", link.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into words, which must not change before execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) return;
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  for (int i = 0; i < 100 && !std::filesystem::is_symlink(link); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ready_ = std::filesystem::is_symlink(link);
}

PtyPeer::~PtyPeer() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process it may.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace testsupport
