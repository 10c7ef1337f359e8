// A native port backed by a Linux tty or pseudo-terminal. A host thread reads the tty into
// an inbox; the port takes the bytes from there, stamped with the device time it sees them.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/src/serial/port_backend.h"
#include "platform/src/serial/read_timeouts.h"
#include "platform/src/serial/tty_line.h"

namespace ce::serial {
namespace {

class TtyBackend final : public PortBackend {
 public:
  TtyBackend(std::string path, std::function<void()> notify) : path_(std::move(path)), notify_(std::move(notify)) {}
  ~TtyBackend() override { Close(); }

  bool Open(std::string& error) override {
    Close();
    fd_ = TtyOpen(path_, error);
    if (fd_ < 0) return false;
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = "cannot create a pipe";
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    breakOn_ = false;
    pump_ = std::thread([this] { Pump(); });
    return true;
  }

  void Close() override {
    if (pump_.joinable()) {
      char c = 1;
      (void)!::write(wakePipe_[1], &c, 1);
      pump_.join();
    }
    for (int& fd : {std::ref(fd_), std::ref(wakePipe_[0]), std::ref(wakePipe_[1])}) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    std::lock_guard<std::mutex> lock(inboxMu_);
    inbox_.clear();
  }

  void Advance(Micros now, RxSink& sink) override {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> lock(inboxMu_);
      bytes.assign(inbox_.begin(), inbox_.end());
      inbox_.clear();
    }
    if (bytes.empty()) return;
    const size_t taken = sink.Receive(bytes, now);
    if (taken < bytes.size()) {
      // Held by flow control: the rest goes back in front of what came meanwhile.
      std::lock_guard<std::mutex> lock(inboxMu_);
      inbox_.insert(inbox_.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
    }
  }

  Micros NextEvent() const override { return kNoDeadline; }

  bool ApplyLine(const DCB& dcb, const ce::sim::LineState& line, Micros) override {
    if (fd_ < 0) return true;
    if (!TtyApplyDcb(fd_, dcb)) return false;
    line_ = line;
    TtySetDtr(fd_, line.dtr);
    TtySetRts(fd_, line.rts);
    if (line.breakOn != breakOn_) {
      TtySetBreak(fd_, line.breakOn);
      breakOn_ = line.breakOn;
    }
    return true;
  }

  // The bytes go to the tty at once; the port then waits their time on the line (a pseudo-
  // terminal has no line of its own) and drains what the tty still holds.
  Micros Transmit(std::span<const uint8_t> bytes, Micros now) override {
    const Micros sent = now + line_.BlockMicros(bytes.size());
    if (fd_ < 0) return now;
    size_t done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) break;  // the other end is gone: the bytes are lost, as on a line
      if (std::chrono::steady_clock::now() >= giveUp) break;
      pollfd p{fd_, POLLOUT, 0};
      (void)::poll(&p, 1, 50);
    }
    return sent;
  }

  void DrainTransmit() override {
    if (fd_ >= 0) (void)TtyDrain(fd_, kDrainLimitMs);
  }

  void PurgeReceive() override {
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    std::lock_guard<std::mutex> lock(inboxMu_);
    inbox_.clear();
  }
  void PurgeTransmit() override {
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
  }
  DWORD ModemStatus() const override { return fd_ >= 0 ? TtyModemStatus(fd_) : 0; }

 private:
  void Pump() {
    std::vector<uint8_t> buffer(4096);
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLIN | POLLPRI)) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
          {
            std::lock_guard<std::mutex> lock(inboxMu_);
            inbox_.insert(inbox_.end(), buffer.begin(), buffer.begin() + n);
          }
          if (notify_) notify_();
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      }
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) {
        // The other end hung up: wait for it to come back (or for Close) without spinning.
        pollfd wake{wakePipe_[0], POLLIN, 0};
        if (::poll(&wake, 1, 100) > 0) return;
      }
    }
  }

  static constexpr int kDrainLimitMs = 2000;

  std::string path_;
  std::function<void()> notify_;
  ce::sim::LineState line_;
  int fd_ = -1;
  int wakePipe_[2] = {-1, -1};
  bool breakOn_ = false;
  std::thread pump_;
  std::mutex inboxMu_;
  std::deque<uint8_t> inbox_;
};

}  // namespace

std::unique_ptr<PortBackend> MakeTtyBackend(std::string path, std::function<void()> notify) {
  return std::make_unique<TtyBackend>(std::move(path), std::move(notify));
}

}  // namespace ce::serial
