/*
 * Looks for a lack of host disk space in two steps: the device is asked first, since it can name
 * the file, then a probe is written into the root. Errors of other kinds, such as a refused open,
 * do not count as a lack of room.
 */
#include "tools/devsim/host_room.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ce/sim/storage.h"

namespace devsim {

namespace {

constexpr size_t kProbeBytes = 1 << 20;

bool NoRoom(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Writes a probe file into `dir`; the errno of a write that found no room, else 0.
int ProbeError(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The process id keeps two processes probing the same root off each other's file.
  const std::filesystem::path probe = dir / (".devsim-room-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return NoRoom(errno) ? errno : 0;
  const std::vector<char> bytes(kProbeBytes, 0);
  int err = 0;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; taking it as a full disk also ends the loop.
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems allot blocks late, so a lack of room may show only here.
  if (err == 0 && ::fsync(fd) != 0 && NoRoom(errno)) err = errno;
  ::close(fd);
  std::filesystem::remove(probe, ec);
  return NoRoom(err) ? err : 0;
}

}  // namespace

std::string HostNoRoom(ce::sim::Device* device, const std::filesystem::path& root) {
  if (device != nullptr) {
    if (const std::string file = ce::sim::HostDiskNoRoom(*device); !file.empty())
      return "no room on the host disk for " + file;
  }
  if (root.empty() || ProbeError(root) == 0) return {};
  return "no room on the host disk for " + root.string();
}

}  // namespace devsim
