#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/sim/serial_ports.h"
#include "platform/tests/io/io_test_support.h"

namespace {

using ce::sim::DeviceMicros;

// A peer that records what the device does and sends scripted bytes at device times.
class ScriptedPeer : public ce::sim::SerialPeer {
 public:
  struct Send {
    DeviceMicros at;
    std::string bytes;
  };
  explicit ScriptedPeer(std::vector<Send> script = {}) : script_(std::move(script)) {}
  void OnAttach(ce::sim::SerialPeerLink& link) override {
    link_ = &link;
    for (const Send& s : script_) {
      link.SendToDevice({reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size()}, s.at);
    }
  }
  void OnLineChange(const ce::sim::LineState& line, DeviceMicros) override { lines.push_back(line); }
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, DeviceMicros at) override {
    received.append(bytes.begin(), bytes.end());
    writeTimes.push_back(at);
    writeBauds.push_back(line.baud);
    // Echo upper-cased after 10 ms on the line.
    std::string echo(bytes.begin(), bytes.end());
    for (char& c : echo) c = static_cast<char>(toupper(c));
    if (echoing) link_->SendToDevice({reinterpret_cast<const uint8_t*>(echo.data()), echo.size()}, at + 10000);
  }
  void OnWake(DeviceMicros at) override { wakes.push_back(at); }

  ce::sim::SerialPeerLink* link_ = nullptr;
  std::vector<Send> script_;
  std::string received;
  std::vector<DeviceMicros> writeTimes;
  std::vector<uint32_t> writeBauds;
  std::vector<ce::sim::LineState> lines;
  std::vector<DeviceMicros> wakes;
  bool echoing = false;
};

ce::HANDLE OpenPort(const char16_t* name) {
  return ce::CreateFile(name, ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
}

// A device with `peer` on port `com`; body runs in a guest process with the port open.
void OnPeerPort(const std::shared_ptr<ce::sim::SerialPeer>& peer, const char* com,
                const std::function<void(ce::HANDLE)>& body) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, com, ce::sim::SerialBackend::Peer(peer)));
  const std::string name = std::string(com) + ":";
  const std::u16string wide(name.begin(), name.end());
  device->NewProcess(u"engine")->Run([&] {
    ce::HANDLE h = OpenPort(wide.c_str());
    ASSERT_TRUE(h && h != ce::INVALID_HANDLE_VALUE);
    body(h);
  });
}

// A port handle passed as a thread's parameter.
ce::LPVOID AsParameter(ce::HANDLE h) { return reinterpret_cast<ce::LPVOID>(static_cast<uintptr_t>(h.value)); }
ce::HANDLE HandleOf(ce::LPVOID p) { return ce::HANDLE(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }

struct TimedRead {
  ce::DWORD bytes;
  ce::DWORD elapsedMs;
};

TimedRead ReadWithTimeouts(ce::HANDLE h, ce::COMMTIMEOUTS t, ce::DWORD count) {
  EXPECT_TRUE(ce::SetCommTimeouts(h, &t));
  std::vector<char> buffer(count);
  ce::DWORD got = 0;
  ce::DWORD start = ce::GetTickCount();
  EXPECT_TRUE(ce::ReadFile(h, buffer.data(), count, &got, nullptr));
  return {got, ce::GetTickCount() - start};
}

// The time-out rules, the same over each backend: (timeouts, bytes already sent before the
// read, expected bytes, least and most device milliseconds the read takes).
struct TimeoutCase {
  const char* name;
  ce::COMMTIMEOUTS timeouts;
  ce::DWORD count;
  ce::DWORD expectBytes;
  ce::DWORD minMs;
  ce::DWORD maxMs;
};
const TimeoutCase kTimeoutCases[] = {
    {"250/10/100 on a silent line", {250, 10, 100, 0, 0}, 100, 0, 1100, 1100},
    {"MAXDWORD/0/0 returns at once", {ce::MAXDWORD, 0, 0, 0, 0}, 100, 0, 0, 0},
    {"MAXDWORD/MAXDWORD/300 times out at 300", {ce::MAXDWORD, ce::MAXDWORD, 300, 0, 0}, 100, 0, 300, 300},
    {"0/0/200", {0, 0, 200, 0, 0}, 10, 0, 200, 200},
};

TEST(SerialPeerPort, TimeoutsInDeviceTime) {
  auto peer = std::make_shared<ScriptedPeer>();
  OnPeerPort(peer, "COM3", [&](ce::HANDLE h) {
    for (const TimeoutCase& c : kTimeoutCases) {
      TimedRead r = ReadWithTimeouts(h, c.timeouts, c.count);
      EXPECT_EQ(r.bytes, c.expectBytes) << c.name;
      EXPECT_GE(r.elapsedMs, c.minMs) << c.name;
      EXPECT_LE(r.elapsedMs, c.maxMs) << c.name;
    }
    ce::CloseHandle(h);
  });
}

TEST(SerialPeerPort, BytesArriveAtTheirDeviceTimes) {
  // A trickle every 100 ms: the 250/10/100 read of 100 bytes is cut by its 1100 ms total.
  std::vector<ScriptedPeer::Send> script;
  for (int i = 1; i <= 30; ++i) script.push_back({static_cast<DeviceMicros>(i) * 100000, "x"});
  auto peer = std::make_shared<ScriptedPeer>(script);
  OnPeerPort(peer, "COM3", [&](ce::HANDLE h) {
    TimedRead r = ReadWithTimeouts(h, {250, 10, 100, 0, 0}, 100);
    EXPECT_EQ(r.bytes, 11u);
    EXPECT_EQ(r.elapsedMs, 1100u);
    // MAXDWORD/0/0 takes what has arrived by now and no more.
    ce::Sleep(450);
    r = ReadWithTimeouts(h, {ce::MAXDWORD, 0, 0, 0, 0}, 100);
    EXPECT_EQ(r.bytes, 4u);
    EXPECT_EQ(r.elapsedMs, 0u);
    // Time-outs all 0: wait for the whole count.
    r = ReadWithTimeouts(h, {0, 0, 0, 0, 0}, 3);
    EXPECT_EQ(r.bytes, 3u);
    EXPECT_EQ(ce::GetTickCount(), 1800u);
    ce::CloseHandle(h);
  });
}

TEST(SerialPeerPort, LineSettingsWritesEventsAndErrors) {
  auto peer = std::make_shared<ScriptedPeer>();
  peer->echoing = true;
  OnPeerPort(peer, "COM1", [&](ce::HANDLE h) {
    // A second open is refused while the port is open.
    ce::HANDLE again = OpenPort(u"COM1:");
    EXPECT_TRUE(again == ce::INVALID_HANDLE_VALUE || !again);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_ACCESS_DENIED);

    ce::DCB dcb;
    ASSERT_TRUE(ce::GetCommState(h, &dcb));
    dcb.BaudRate = ce::CBR_38400;
    dcb.fDtrControl = ce::DTR_CONTROL_DISABLE;
    dcb.fRtsControl = ce::RTS_CONTROL_ENABLE;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    ce::DCB bad = dcb;
    bad.ByteSize = 9;
    EXPECT_FALSE(ce::SetCommState(h, &bad));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    ce::DCB back;
    ASSERT_TRUE(ce::GetCommState(h, &back));
    EXPECT_EQ(back.BaudRate, 38400u);
    ASSERT_TRUE(ce::SetupComm(h, 8, 1536));

    ASSERT_TRUE(ce::SetCommMask(h, ce::EV_RXCHAR));
    ce::DWORD written = 0;
    ce::DWORD before = ce::GetTickCount();
    ASSERT_TRUE(ce::WriteFile(h, "abcdefghij", 10, &written, nullptr));
    EXPECT_EQ(ce::GetTickCount() - before, 3u);  // 10 bytes at 38400 baud: 2.6 ms on the line
    ce::DWORD events = 0;
    ASSERT_TRUE(ce::WaitCommEvent(h, &events, nullptr));
    EXPECT_EQ(events, ce::EV_RXCHAR);
    EXPECT_EQ(ce::GetTickCount() - before, 10u);  // the echo comes 10 ms after the write began

    // Ten bytes into an 8-byte queue: two are lost and reported.
    ce::DWORD errors = 0;
    ce::COMSTAT stat;
    ASSERT_TRUE(ce::ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, ce::CE_RXOVER);
    EXPECT_EQ(stat.cbInQue, 8u);
    ASSERT_TRUE(ce::ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    ASSERT_TRUE(ce::PurgeComm(h, ce::PURGE_RXCLEAR | ce::PURGE_TXCLEAR));
    ASSERT_TRUE(ce::ClearCommError(h, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    EXPECT_FALSE(ce::PurgeComm(h, 0x100));

    // A zero mask makes a wait return at once with 0.
    ASSERT_TRUE(ce::SetCommMask(h, 0));
    ASSERT_TRUE(ce::WaitCommEvent(h, &events, nullptr));
    EXPECT_EQ(events, 0u);

    EXPECT_TRUE(ce::EscapeCommFunction(h, ce::SETDTR));
    EXPECT_TRUE(ce::EscapeCommFunction(h, ce::SETBREAK));
    EXPECT_TRUE(ce::EscapeCommFunction(h, ce::CLRBREAK));
    EXPECT_FALSE(ce::EscapeCommFunction(h, 77));
    ce::DWORD modem = 0;
    EXPECT_TRUE(ce::GetCommModemStatus(h, &modem));
    EXPECT_EQ(modem, ce::MS_CTS_ON | ce::MS_DSR_ON);
    ce::CloseHandle(h);
  });
  EXPECT_EQ(peer->received, "abcdefghij");
  ASSERT_EQ(peer->writeBauds.size(), 1u);
  EXPECT_EQ(peer->writeBauds[0], 38400u);
  ASSERT_FALSE(peer->lines.empty());
  // The last line change is the close: DTR and RTS dropped.
  EXPECT_FALSE(peer->lines.back().dtr);
  EXPECT_FALSE(peer->lines.back().rts);
  bool sawBreak = false, saw38400 = false;
  for (const auto& l : peer->lines) {
    sawBreak |= l.breakOn;
    saw38400 |= l.baud == 38400 && !l.dtr && l.rts;
  }
  EXPECT_TRUE(sawBreak);
  EXPECT_TRUE(saw38400);
}

// A write returns when its bytes are out on the line: n characters of 10 bits (8N1) take
// n * 10 / baud seconds of device time, rounded up to the clock's milliseconds.
struct TimedWrite {
  ce::DWORD baud;
  ce::DWORD bytes;
  ce::DWORD elapsedMs;
};
const TimedWrite kTimedWrites[] = {
    {57600, 2057, 358},                  // 357.12 ms: a download block at the engine's fast rate
    {9600, 96, 100},                     // exactly 100 ms
    {9600, 97, 102},                     // 101.04 ms
    {115200, 1152, 100}, {38400, 1, 1},  // 0.26 ms
    {4800, 480, 1000},
};

// Under RTS handshake a full receive queue holds the sender: nothing is lost, and the held
// bytes follow in order once the queue is read.
TEST(SerialPeerPort, HandshakeHoldsTheSenderInsteadOfDropping) {
  auto peer = std::make_shared<ScriptedPeer>(std::vector<ScriptedPeer::Send>{{1000, "abcdef"}, {2000, "ghij"}});
  OnPeerPort(peer, "COM3", [&](ce::HANDLE h) {
    ce::DCB dcb;
    ASSERT_TRUE(ce::GetCommState(h, &dcb));
    dcb.fRtsControl = ce::RTS_CONTROL_HANDSHAKE;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    ASSERT_TRUE(ce::SetupComm(h, 4, 64));
    ce::COMMTIMEOUTS now{ce::MAXDWORD, 0, 0, 0, 0};  // a read takes what is there
    ASSERT_TRUE(ce::SetCommTimeouts(h, &now));
    ce::Sleep(10);
    ce::DWORD errors = 0;
    ce::COMSTAT stat;
    ASSERT_TRUE(ce::ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 4u);
    std::string got;
    for (int i = 0; i < 5 && got.size() < 10; ++i) {
      char buffer[3];
      ce::DWORD n = 0;
      ASSERT_TRUE(ce::ReadFile(h, buffer, sizeof buffer, &n, nullptr));
      got.append(buffer, n);
    }
    EXPECT_EQ(got, "abcdefghij");
    ASSERT_TRUE(ce::ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    ce::CloseHandle(h);
  });
}

TEST(SerialPeerPort, WritesTakeTheirLineTime) {
  auto peer = std::make_shared<ScriptedPeer>();
  OnPeerPort(peer, "COM1", [&](ce::HANDLE h) {
    for (const TimedWrite& c : kTimedWrites) {
      SCOPED_TRACE(std::to_string(c.bytes) + " bytes at " + std::to_string(c.baud));
      ce::DCB dcb;
      ASSERT_TRUE(ce::GetCommState(h, &dcb));
      dcb.BaudRate = c.baud;
      dcb.ByteSize = 8;
      dcb.Parity = ce::NOPARITY;
      dcb.StopBits = ce::ONESTOPBIT;
      ASSERT_TRUE(ce::SetCommState(h, &dcb));
      const std::string block(c.bytes, 'x');
      ce::DWORD written = 0;
      const ce::DWORD before = ce::GetTickCount();
      const size_t writes = peer->writeTimes.size();
      ASSERT_TRUE(ce::WriteFile(h, block.data(), c.bytes, &written, nullptr));
      EXPECT_EQ(written, c.bytes);
      EXPECT_EQ(ce::GetTickCount() - before, c.elapsedMs);
      // The peer saw the block start on the line when the write began.
      ASSERT_EQ(peer->writeTimes.size(), writes + 1);
      EXPECT_EQ(peer->writeTimes.back(), DeviceMicros{before} * 1000);
    }
    // Two bits more per character (parity, two stop bits): 12 bits.
    ce::DCB dcb;
    ASSERT_TRUE(ce::GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    dcb.Parity = ce::EVENPARITY;
    dcb.StopBits = ce::TWOSTOPBITS;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    const ce::DWORD before = ce::GetTickCount();
    ce::DWORD written = 0;
    ASSERT_TRUE(ce::WriteFile(h, std::string(800, 'y').data(), 800, &written, nullptr));
    EXPECT_EQ(ce::GetTickCount() - before, 1000u);
    ce::CloseHandle(h);
  });
}

// While one thread writes a long block, another thread's read is served on time, and the
// bytes the peer answers during the write arrive at their own device times.
TEST(SerialPeerPort, AWriteInProgressHoldsNeitherReadsNorTheClock) {
  auto peer = std::make_shared<ScriptedPeer>(std::vector<ScriptedPeer::Send>{{50000, "A"}, {120000, "B"}});
  OnPeerPort(peer, "COM1", [&](ce::HANDLE h) {
    ce::DCB dcb;
    ASSERT_TRUE(ce::GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    ce::COMMTIMEOUTS t{0, 0, 0, 0, 0};
    ASSERT_TRUE(ce::SetCommTimeouts(h, &t));
    ce::HANDLE writer = ce::CreateThread(
        nullptr, 0,
        [](ce::LPVOID port) -> ce::DWORD {
          ce::DWORD written = 0;
          ce::WriteFile(HandleOf(port), std::string(960, 'w').data(), 960, &written, nullptr);  // 1 s on the line
          return ce::GetTickCount();
        },
        AsParameter(h), 0, nullptr);
    char buffer[2];
    ce::DWORD got = 0;
    ASSERT_TRUE(ce::ReadFile(h, buffer, 1, &got, nullptr));
    EXPECT_EQ(ce::GetTickCount(), 50u);
    ASSERT_TRUE(ce::ReadFile(h, buffer + 1, 1, &got, nullptr));
    EXPECT_EQ(ce::GetTickCount(), 120u);
    EXPECT_EQ(std::string(buffer, 2), "AB");
    ASSERT_EQ(ce::WaitForSingleObject(writer, ce::INFINITE), ce::WAIT_OBJECT_0);
    ce::DWORD writerDone = 0;
    ASSERT_TRUE(ce::GetExitCodeThread(writer, &writerDone));
    EXPECT_EQ(writerDone, 1000u);
    ce::CloseHandle(writer);
    ce::CloseHandle(h);
  });
}

// PURGE_TXABORT ends a write that is still on the line.
TEST(SerialPeerPort, PurgeEndsAPendingWrite) {
  auto peer = std::make_shared<ScriptedPeer>();
  OnPeerPort(peer, "COM1", [&](ce::HANDLE h) {
    ce::DCB dcb;
    ASSERT_TRUE(ce::GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    ce::HANDLE purger = ce::CreateThread(
        nullptr, 0,
        [](ce::LPVOID port) -> ce::DWORD {
          ce::Sleep(200);
          ce::PurgeComm(HandleOf(port), ce::PURGE_TXABORT);
          return 0;
        },
        AsParameter(h), 0, nullptr);
    ce::DWORD written = 0;
    ASSERT_TRUE(ce::WriteFile(h, std::string(960, 'w').data(), 960, &written, nullptr));
    EXPECT_EQ(ce::GetTickCount(), 200u);
    ce::WaitForSingleObject(purger, ce::INFINITE);
    ce::CloseHandle(purger);
    ce::CloseHandle(h);
  });
}

TEST(SerialPeerPort, PeerWakeUpsRunOnTheDeviceClock) {
  // A peer that sends one byte every 250 ms of its own accord.
  class Ticker : public ce::sim::SerialPeer {
   public:
    void OnAttach(ce::sim::SerialPeerLink& link) override {
      link_ = &link;
      link.WakeAt(250000);
    }
    void OnDeviceWrite(std::span<const uint8_t>, const ce::sim::LineState&, DeviceMicros) override {}
    void OnWake(DeviceMicros at) override {
      uint8_t b = static_cast<uint8_t>('0' + (++ticks % 10));
      link_->SendToDevice({&b, 1}, at);
      link_->WakeAt(at + 250000);
    }
    ce::sim::SerialPeerLink* link_ = nullptr;
    int ticks = 0;
  };
  ce::test::TempDevice device;
  auto peer = std::make_shared<Ticker>();
  ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, "COM2", ce::sim::SerialBackend::Peer(peer)));
  auto p = device->NewProcess(u"reader");
  p->Run([&] {
    ce::HANDLE h = OpenPort(u"COM2:");
    ce::COMMTIMEOUTS t{0, 0, 0, 0, 0};
    ce::SetCommTimeouts(h, &t);
    char buffer[4];
    ce::DWORD got = 0;
    ASSERT_TRUE(ce::ReadFile(h, buffer, 4, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "1234");
    EXPECT_EQ(ce::GetTickCount(), 1000u);
    ce::CloseHandle(h);
  });
}

TEST(SerialPort, UnknownAndMalformedNames) {
  ce::test::TempDevice device;
  EXPECT_FALSE(ce::sim::ConfigureSerialPort(*device, "COMX", ce::sim::SerialBackend::Tty("/dev/null")));
  EXPECT_FALSE(ce::sim::ConfigureSerialPort(*device, "COM1", ce::sim::SerialBackend::Peer(nullptr)));
  std::string error;
  EXPECT_FALSE(ce::sim::ParseSerialPortSpec("COM1=peer:x", error));
  EXPECT_NE(error.find("tty:PATH"), std::string::npos);
  auto spec = ce::sim::ParseSerialPortSpec("com4:=tty:/dev/ttyS0", error);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->portName, "COM4");
  EXPECT_EQ(spec->backend.ttyPath, "/dev/ttyS0");
  auto p = device->NewProcess(u"p");
  p->Run([&] {
    ce::HANDLE h = OpenPort(u"COM8:");
    EXPECT_TRUE(h == ce::INVALID_HANDLE_VALUE || !h);
  });
}

// The same time-outs over a real pseudo-terminal pair, on the real clock.
class PtyPair {
 public:
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
  }
  ~PtyPair() { close(master); }
  int master;
  std::string slave;
};

TEST(SerialTtyPort, TimeoutsOverAPseudoTerminal) {
  ce::test::TempDevice device(ce::sim::ClockMode::Real);
  PtyPair pty;
  ASSERT_GE(pty.master, 0);
  ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, "COM4", ce::sim::SerialBackend::Tty(pty.slave)));
  auto p = device->NewProcess(u"engine");
  p->Run([&] {
    ce::HANDLE h = OpenPort(u"COM4:");
    ASSERT_TRUE(h && h != ce::INVALID_HANDLE_VALUE);
    ce::DCB dcb;
    ce::GetCommState(h, &dcb);
    dcb.BaudRate = 38400;
    ASSERT_TRUE(ce::SetCommState(h, &dcb));
    const ce::DWORD slack = 150;  // host scheduling on a busy machine
    for (const TimeoutCase& c : kTimeoutCases) {
      TimedRead r = ReadWithTimeouts(h, c.timeouts, c.count);
      EXPECT_EQ(r.bytes, c.expectBytes) << c.name;
      EXPECT_GE(r.elapsedMs, c.minMs) << c.name;
      EXPECT_LE(r.elapsedMs, c.maxMs + slack) << c.name;
    }
    // Bytes both ways.
    ce::DWORD written = 0;
    ASSERT_TRUE(ce::WriteFile(h, "$GPGGA\r\n", 8, &written, nullptr));
    char line[16] = {};
    ssize_t n = 0;
    for (int i = 0; i < 50 && n < 8; ++i) {
      pollfd pf{pty.master, POLLIN, 0};
      poll(&pf, 1, 20);
      ssize_t k = read(pty.master, line + n, sizeof(line) - 1 - n);
      if (k > 0) n += k;
    }
    EXPECT_EQ(std::string(line, n), "$GPGGA\r\n");
    // A write lasts at least its time on the line: 384 bytes at 38400 baud, 100 ms.
    const std::string block(384, 'z');
    ce::DWORD start = ce::GetTickCount();
    ASSERT_TRUE(ce::WriteFile(h, block.data(), 384, &written, nullptr));
    EXPECT_GE(ce::GetTickCount() - start, 100u);
    std::string drained;
    for (int i = 0; i < 50 && drained.size() < block.size(); ++i) {
      pollfd pf{pty.master, POLLIN, 0};
      poll(&pf, 1, 20);
      char chunk[512];
      ssize_t k = read(pty.master, chunk, sizeof chunk);
      if (k > 0) drained.append(chunk, static_cast<size_t>(k));
    }
    EXPECT_EQ(drained, block);
    ASSERT_EQ(write(pty.master, "OK", 2), 2);
    TimedRead r = ReadWithTimeouts(h, {250, 10, 100, 0, 0}, 100);
    EXPECT_EQ(r.bytes, 2u);
    EXPECT_GE(r.elapsedMs, 250u);  // ended by the interval after the last byte
    EXPECT_LE(r.elapsedMs, 1100u + slack);
    ce::CloseHandle(h);
  });
}

}  // namespace
