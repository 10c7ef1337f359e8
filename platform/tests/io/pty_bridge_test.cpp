/*
 * Checks that a device's serial port can be reached from outside through a pseudo-terminal and an
 * optional symbolic link to it. A test peer sits behind the port: its sentences travel through the
 * bridge to a plain POSIX descriptor, and what is written there comes back to the peer. The peer
 * must be configured on the port before the bridge can carry data, though a bridge may start with
 * no port present.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ce/sim/pty_bridge.h"
#include "ce/sim/serial_ports.h"
#include "platform/tests/io/io_test_support.h"

namespace {

using ce::sim::DeviceMicros;

// The device's side of the bridged port: a peer that sends a sentence every 100 ms and keeps
// what comes back.
class Talker : public ce::sim::SerialPeer {
 public:
  void OnAttach(ce::sim::SerialPeerLink& link) override {
    link_ = &link;
    // The first wake-up has to be requested here; OnWake then requests the next one each time,
    // which keeps the sentences coming.
    link.WakeAt(link.Now() + 100000);
  }
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState&, DeviceMicros) override {
    std::lock_guard<std::mutex> lock(mu);
    received.append(bytes.begin(), bytes.end());
  }
  void OnWake(DeviceMicros at) override {
    static const std::string kLine = "$GPTXT,hello*00\r\n";
    link_->SendToDevice({reinterpret_cast<const uint8_t*>(kLine.data()), kLine.size()}, at);
    link_->WakeAt(at + 100000);
  }
  std::string Received() {
    std::lock_guard<std::mutex> lock(mu);
    return received;
  }
  ce::sim::SerialPeerLink* link_ = nullptr;
  // Guards received, which the test thread polls while the device side appends to it.
  std::mutex mu;
  std::string received;
};

TEST(PtyBridge, OutsideProgramReadsAndWritesTheDevicePort) {
  ce::test::TempDevice device(ce::sim::ClockMode::Real);
  auto peer = std::make_shared<Talker>();
  ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, "COM6", ce::sim::SerialBackend::Peer(peer)));
  std::string link = (std::filesystem::temp_directory_path() / ("ce-bridge-" + std::to_string(getpid()))).string();
  std::string error;
  auto bridge = ce::sim::PtyBridge::Start(*device, {"COM6:", link, 0600, {}}, error);
  ASSERT_TRUE(bridge) << error;

  struct stat st {};
  ASSERT_EQ(stat(bridge->SlavePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char target[128] = {};
  // readlink adds no terminator, so one byte of the zeroed buffer is held back to end the string.
  ASSERT_GT(readlink(link.c_str(), target, sizeof(target) - 1), 0);
  EXPECT_EQ(std::string(target), bridge->SlavePath());

  // Plain POSIX: open the link, read what the device's port delivers.
  int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  std::string got;
  // One deadline covers both loops, so reading and writing together get five seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.find("hello*00\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n > 0) got.append(buffer, n);
    }
  }
  EXPECT_NE(got.find("$GPTXT,hello*00\r\n"), std::string::npos) << got;
  ASSERT_EQ(write(fd, "$PNVQ000*30\r\n", 13), 13);
  while (peer->Received().find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Equality, not a search: a terminal that echoed would hand the peer its own sentences back as
  // well.
  EXPECT_EQ(peer->Received(), "$PNVQ000*30\r\n");
  EXPECT_TRUE(bridge->PortOpen());
  close(fd);
  bridge.reset();
  // symlink_status looks at the link itself; following it would report a dangling link as absent.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(PtyBridge, WiderModeOnlyWhenAskedAndNoClobbering) {
  ce::test::TempDevice device(ce::sim::ClockMode::Real);
  std::string error;
  auto wide = ce::sim::PtyBridge::Start(*device, {"COM6:", "", 0660, {}}, error);
  ASSERT_TRUE(wide) << error;
  struct stat st {};
  ASSERT_EQ(stat(wide->SlavePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_FALSE(wide->PortOpen());  // no such port yet: the bridge keeps trying

  std::string file = (std::filesystem::temp_directory_path() / ("ce-bridge-file-" + std::to_string(getpid()))).string();
  {
    // An ordinary file now occupies the link path, so Start must refuse and leave it in place.
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
  }
  auto refused = ce::sim::PtyBridge::Start(*device, {"COM6:", file, 0600, {}}, error);
  EXPECT_FALSE(refused);
  EXPECT_NE(error.find("not a symbolic link"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  std::filesystem::remove(file);
}

}  // namespace
