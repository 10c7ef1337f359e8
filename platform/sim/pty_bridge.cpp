// The pty bridge: a device port on a Linux pseudo-terminal.
//   device -> outside: a guest thread reads the port (100 ms time-outs) and writes the master;
//   outside -> device: a host thread reads the master into an inbox, a guest thread writes
//   the inbox to the port.
#include "ce/sim/pty_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/sim/device.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/wake_list.h"
#include "platform/src/text/utf.h"

namespace ce::sim {

// Owns the descriptors, the guest process and the host thread of one bridge. DeviceToOutside opens
// the port and publishes its handle value in port_; OutsideToDevice borrows that value for its
// writes. ReadOutside fills inbox_ under inboxMu_ and wakes OutsideToDevice through inboxWake_.
class PtyBridge::Impl {
 public:
  Impl(Device& device, PtyBridgeOptions options)
      : device_(device), options_(std::move(options)), inboxWake_(device.State()) {}
  ~Impl() { Stop(); }

  // Starts the threads last. A failed step returns at once and leaves the earlier ones in place;
  // destroying the object then runs Stop, which releases whatever exists, since descriptors that
  // were never opened are still -1.
  bool Start(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof(name)) != 0) {
      error = "cannot name the pseudo-terminal";
      return false;
    }
    slavePath_ = name;
    // Kept open so the pty stays configured and readable while outside programs come and go.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
      error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
      return false;
    }
    termios tio{};
    // Raw mode passes bytes through unchanged; a pty's default line settings would echo input,
    // translate line ends and hold data until a full line arrives.
    if (::tcgetattr(slave_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(slave_, TCSANOW, &tio);
    }
    if (::fchmod(slave_, options_.mode & 0777) != 0) {
      error = "cannot set the permissions of " + slavePath_ + ": " + std::strerror(errno);
      return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (!options_.linkPath.empty() && !MakeLink(error)) return false;
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = "cannot create a pipe";
      return false;
    }
    process_ = device_.NewProcess(u"ptybridge");
    process_->StartThread([this] { return DeviceToOutside(); });
    process_->StartThread([this] { return OutsideToDevice(); });
    reader_ = std::thread([this] { ReadOutside(); });
    return true;
  }

  // Ends the threads before closing what they use: first the host reader, then the guest process,
  // and the descriptors last. The exchange lets one caller do the work; later calls return at
  // once.
  void Stop() {
    if (stopped_.exchange(true)) return;
    // Not joinable when Start failed before creating the thread; the pipe may then be missing as
    // well.
    if (reader_.joinable()) {
      char c = 1;
      (void)!::write(wakePipe_[1], &c, 1);
      reader_.join();
    }
    if (process_) {
      // Both guest loops run without a return, so terminating their process is what ends them.
      process_->Terminate(0);
      process_->WaitForExit();
    }
    if (linked_) ::unlink(options_.linkPath.c_str());
    for (int* fd : {&master_, &slave_, &wakePipe_[0], &wakePipe_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  const std::string& SlavePath() const { return slavePath_; }
  const std::string& LinkPath() const { return options_.linkPath; }
  bool PortOpen() const { return port_.load() != 0; }
  uint64_t BytesToOutside() const { return toOutside_.load(); }
  uint64_t BytesToDevice() const { return toDevice_.load(); }

 private:
  bool MakeLink(std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, so a stale link whose target is gone is still found and
    // replaced. stat would report it as missing, and symlink would then fail because the name
    // exists.
    if (::lstat(options_.linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        error = options_.linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
      }
      ::unlink(options_.linkPath.c_str());
    }
    if (::symlink(slavePath_.c_str(), options_.linkPath.c_str()) != 0) {
      error = "cannot create the link " + options_.linkPath + ": " + std::strerror(errno);
      return false;
    }
    linked_ = true;
    return true;
  }

  HANDLE Port() const { return HANDLE{port_.load()}; }

  // Retries the open after 200 ms while it fails. A failed read closes the port and goes back to
  // opening it, so a port that disappears and returns is picked up again.
  DWORD DeviceToOutside() {
    const std::u16string name = text::ToUtf16(options_.portName);
    std::vector<uint8_t> buffer(512);
    for (;;) {
      if (!Port()) {
        HANDLE h = ce::CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!h || h == INVALID_HANDLE_VALUE) {
          ce::Sleep(200);
          continue;
        }
        // With MAXDWORD in the first two fields and 100 in the third, a read returns at once with
        // bytes already queued, or waits up to 100 ms for the first one. The two zeros put no time
        // limit on writes.
        COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 100, 0, 0};
        ce::SetCommTimeouts(h, &t);
        port_.store(h.value);
      }
      DWORD got = 0;
      if (!ce::ReadFile(Port(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        // port_ must read as 0 before the handle is closed, so that OutsideToDevice does not pick
        // the value up afterwards.
        HANDLE h{port_.exchange(0)};
        ce::CloseHandle(h);
        ce::Sleep(200);
        continue;
      }
      if (got == 0) continue;
      // Counted as read from the port, so bytes that the pty refuses below are included.
      toOutside_ += got;
      if (options_.tap) options_.tap(buffer.data(), got);
      size_t done = 0;
      // The master is non-blocking and may take part of the data: if it accepts 300 of 512 bytes,
      // done becomes 300 and the next pass offers the other 212.
      while (done < got) {
        ssize_t n = ::write(master_, buffer.data() + done, got - done);
        if (n > 0) {
          done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;  // nobody reads the pty and its buffer is full: the bytes are lost, as on a line
        }
      }
    }
  }

  DWORD OutsideToDevice() {
    for (;;) {
      std::vector<uint8_t> bytes;
      // Arming comes before the look into the inbox. Bytes added after the look then fire this
      // token, and the wait below returns at once instead of sleeping on them.
      std::shared_ptr<WakeList::Token> token = inboxWake_.Arm();
      {
        std::lock_guard<std::mutex> lock(inboxMu_);
        bytes.assign(inbox_.begin(), inbox_.end());
        inbox_.clear();
      }
      if (bytes.empty()) {
        inboxWake_.Wait(*token, 100);
        // After a time-out the token is still listed; without this, each idle pass would leave
        // another one behind.
        inboxWake_.Disarm(token);
        continue;
      }
      inboxWake_.Disarm(token);
      HANDLE h = Port();
      DWORD written = 0;
      // The bytes have already left the inbox, so they are dropped when the port is closed or the
      // write fails.
      if (h && ce::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        toDevice_ += written;
      }
    }
  }

  void ReadOutside() {
    std::vector<uint8_t> buffer(4096);
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the master is read, so a stop request wins over data still waiting.
      if (fds[1].revents != 0) return;
      ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n > 0) {
        {
          std::lock_guard<std::mutex> lock(inboxMu_);
          inbox_.insert(inbox_.end(), buffer.begin(), buffer.begin() + n);
        }
        inboxWake_.WakeAll();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // No slave open right now (cannot happen while we hold one): wait without spinning.
        pollfd wake{wakePipe_[0], POLLIN, 0};
        if (::poll(&wake, 1, 100) > 0) return;
      }
    }
  }

  Device& device_;
  PtyBridgeOptions options_;
  WakeList inboxWake_;
  int master_ = -1;
  int slave_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::string slavePath_;
  bool linked_ = false;
  std::shared_ptr<Process> process_;
  std::thread reader_;
  std::atomic<bool> stopped_{false};
  // Handle value of the open port, 0 while it is closed.
  std::atomic<uint32_t> port_{0};
  std::atomic<uint64_t> toOutside_{0};
  std::atomic<uint64_t> toDevice_{0};
  std::mutex inboxMu_;
  std::deque<uint8_t> inbox_;
};

std::unique_ptr<PtyBridge> PtyBridge::Start(Device& device, const PtyBridgeOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>(device, options);
  if (!impl->Start(error)) return nullptr;
  return std::unique_ptr<PtyBridge>(new PtyBridge(std::move(impl)));
}

PtyBridge::PtyBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PtyBridge::~PtyBridge() = default;
const std::string& PtyBridge::SlavePath() const { return impl_->SlavePath(); }
const std::string& PtyBridge::LinkPath() const { return impl_->LinkPath(); }
bool PtyBridge::PortOpen() const { return impl_->PortOpen(); }
uint64_t PtyBridge::BytesToOutside() const { return impl_->BytesToOutside(); }
uint64_t PtyBridge::BytesToDevice() const { return impl_->BytesToDevice(); }
void PtyBridge::Stop() { impl_->Stop(); }

}  // namespace ce::sim
