// A simulator program started beside a test on its own pseudo-terminal ("--pty LINK" followed by
// more arguments, its output dropped), and stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class PtyPeer {
 public:
  PtyPeer(const std::string& exe, const std::filesystem::path& link, const std::vector<std::string>& args);
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // True once the program has made its link (waited for up to 5 s).
  bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace testsupport
