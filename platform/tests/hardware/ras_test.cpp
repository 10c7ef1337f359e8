// The phone book and a dial that borrows "COM2:" from its holder.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ce/ras.h"
#include "ce/ras_entry.h"
#include "ce/sim/ras.h"
#include "ce/sim/serial_ports.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

// Answers each command line: "OK", and `dialAnswer` to a dial ("" for silence).
class RecordingModem : public ce::sim::SerialPeer {
 public:
  // The link is kept as a plain pointer that this class does not own. OnDeviceWrite answers
  // through it, so the peer has to be attached before the device writes its first command.
  void OnAttach(ce::sim::SerialPeerLink& l) override { link = &l; }
  // Bytes gather in `line` until a carriage return ends the command, so a command split over
  // several writes still gets one answer, and two commands in one write get one each. The lock is
  // held throughout because the test body reads `received` under the same mutex.
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState&, ce::sim::DeviceMicros at) override {
    std::lock_guard lock(mu);
    for (uint8_t b : bytes) {
      received.push_back(static_cast<char>(b));
      if (b != '\r') {
        line.push_back(static_cast<char>(b));
        continue;
      }
      // rfind with start position 0 can match only at the front, which makes this a prefix test:
      // "ATD*99#" gets `dialAnswer`, while "AT" and "AT+cgdcont=..." get "OK".
      const std::string answer = line.rfind("ATD", 0) == 0 ? dialAnswer : std::string("OK");
      line.clear();
      // A silent modem still records the command in `received`; it just sends nothing back, which
      // leaves the dialler to run into its timeout.
      if (answer.empty()) continue;
      const std::string text = "\r\n" + answer + "\r\n";
      // The answer is stamped 20000 device microseconds, 20 ms, after the write it belongs to.
      link->SendToDevice(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         at + 20000);
    }
  }
  ce::sim::SerialPeerLink* link = nullptr;
  // Guards `received` and `line`. `dialAnswer` is set without it, which works because the test
  // sets it before the modem is attached to a port.
  std::mutex mu;
  // `received` keeps everything the device ever sent, carriage returns included, for the
  // comparison at the end; `line` holds just the unfinished command.
  std::string received, line;
  std::string dialAnswer = "CONNECT 115200";
};

// A phone-book entry block holding its size and the device name somewhere inside.
std::vector<BYTE> EntryBlock(const std::u16string& deviceName) {
  std::vector<BYTE> block(ce::kRasEntrySize, 0);
  const DWORD size = ce::kRasEntrySize;
  std::memcpy(block.data(), &size, 4);
  // The name is copied without a terminator and relies on the zero fill to end it. "Bluetooth DUN
  // on COM2" has 21 characters, so it takes 42 bytes, 1000 to 1041, and byte 1042 is already zero.
  std::memcpy(block.data() + 1000, deviceName.data(), deviceName.size() * 2);
  return block;
}

TEST(RasPhoneBook, EntriesAreStoredListedAndCheckedLikeThePlatformDoes) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    DWORD entrySize = 0, configSize = 0;
    // A size query: with null buffers and zero sizes the call fails but fills in both sizes, and
    // those are the sizes the calls below pass on.
    EXPECT_EQ(ce::RasGetEntryProperties(nullptr, u"", nullptr, &entrySize, nullptr, &configSize),
              ce::ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(entrySize, ce::kRasEntrySize);
    EXPECT_EQ(configSize, ce::kRasDeviceConfigSize);

    auto block = EntryBlock(u"Bluetooth DUN on COM2");
    // Filled with 7 rather than 0, so a buffer that was never written cannot pass for the stored
    // configuration when it is read back.
    std::vector<BYTE> config(ce::kRasDeviceConfigSize, 7);
    // The phone book is the built-in one, chosen by a null path; a path to a file of its own is
    // refused.
    EXPECT_EQ(
        ce::RasSetEntryProperties(u"\\other.pbk", u"BT Connection", block.data(), entrySize, config.data(), configSize),
        ce::ERROR_CANNOT_OPEN_PHONEBOOK);
    EXPECT_EQ(
        ce::RasSetEntryProperties(nullptr, u"BT Connection", block.data(), entrySize - 4, config.data(), configSize),
        ce::ERROR_BUFFER_INVALID);
    ASSERT_EQ(ce::RasSetEntryProperties(nullptr, u"BT Connection", block.data(), entrySize, config.data(), configSize),
              0u);
    // An entry may come without a device configuration. This one also makes the listing below two
    // entries long.
    ASSERT_EQ(ce::RasSetEntryProperties(nullptr, u"Other", block.data(), entrySize, nullptr, 0), 0u);

    std::vector<BYTE> readBack(entrySize), configBack(configSize);
    EXPECT_EQ(ce::RasGetEntryProperties(nullptr, u"BT Connection", readBack.data(), &entrySize, configBack.data(),
                                        &configSize),
              0u);
    EXPECT_EQ(readBack, block);
    EXPECT_EQ(configBack, config);

    // Room for one record when two entries exist: the call fails and raises `bytes` to the size of
    // two records, which then serves as the buffer size of the second call.
    ce::RASENTRYNAME one{sizeof(ce::RASENTRYNAME), {}, 0};
    DWORD bytes = sizeof one, count = 0;
    EXPECT_EQ(ce::RasEnumEntries(nullptr, nullptr, &one, &bytes, &count), ce::ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(bytes, 2 * sizeof(ce::RASENTRYNAME));
    std::vector<ce::RASENTRYNAME> names(2, ce::RASENTRYNAME{sizeof(ce::RASENTRYNAME), {}, 0});
    EXPECT_EQ(ce::RasEnumEntries(nullptr, nullptr, names.data(), &bytes, &count), 0u);
    EXPECT_EQ(count, 2u);
    // The entry stored first also sorts first by name, so this check holds for either order.
    EXPECT_EQ(std::u16string(names[0].szEntryName), u"BT Connection");

    DWORD deviceBytes = 0, devices = 0;
    EXPECT_EQ(ce::RasEnumDevices(nullptr, &deviceBytes, &devices), ce::ERROR_BUFFER_TOO_SMALL);
    // 296 bytes is room for one record, and the next call passes it along with the single `info`.
    // The device listed carries the name that was placed inside the entry block.
    EXPECT_EQ(deviceBytes, 296u);
    ce::RASDEVINFO info{sizeof(ce::RASDEVINFO), {}, {}};
    EXPECT_EQ(ce::RasEnumDevices(&info, &deviceBytes, &devices), 0u);
    EXPECT_EQ(std::u16string(info.szDeviceType), u"modem");
    EXPECT_EQ(std::u16string(info.szDeviceName), u"Bluetooth DUN on COM2");
  });
}

TEST(RasDial, DialBorrowsThePortUntilTheHangUp) {
  ce::test::TempDevice device;
  // Shared ownership lets the test read what the modem received after the guest program is done.
  auto modem = std::make_shared<RecordingModem>();
  ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, "COM2", ce::sim::SerialBackend::Peer(modem)));
  RunGuest(*device, [] {
    auto block = EntryBlock(u"Bluetooth DUN on COM2");
    ASSERT_EQ(ce::RasSetEntryProperties(nullptr, u"BT Connection", block.data(), ce::kRasEntrySize, nullptr, 0), 0u);
    // Zeroed first, because the strings are copied in without terminators and the zeros after them
    // have to end them.
    ce::RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    std::u16string entry = u"BT Connection", number = u"*99#";
    std::memcpy(params.szEntryName, entry.data(), entry.size() * 2);
    std::memcpy(params.szPhoneNumber, number.data(), number.size() * 2);

    // The Bluetooth library holds the port: the dial cannot take it.
    ce::HANDLE holder = ce::test::OpenDevice(u"COM2:");
    ASSERT_NE(holder, ce::INVALID_HANDLE_VALUE);
    ce::HRASCONN conn;
    // The refused dial must not reach the modem: the text compared at the end holds a single
    // dialogue, the one of the dial that succeeds.
    EXPECT_EQ(ce::RasDial(nullptr, nullptr, &params, 0, nullptr, &conn), ce::ERROR_PORT_NOT_AVAILABLE);
    ce::CloseHandle(holder);  // lent

    // With no notifier passed, the call returns once the dial is settled, so the status can be
    // read as connected straight away. The modem's "CONNECT 115200" counts as success with the
    // speed behind it.
    ASSERT_EQ(ce::RasDial(nullptr, nullptr, &params, 0, nullptr, &conn), 0u);
    EXPECT_EQ(ce::test::OpenDevice(u"COM2:"), ce::INVALID_HANDLE_VALUE);  // the dialer has it now
    ce::RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    ASSERT_EQ(ce::RasGetConnectStatus(conn, &status), 0u);
    EXPECT_EQ(status.rasconnstate, ce::RASCS_Connected);
    // The first record carries the record size; `bytes` covers both, so a second connection would
    // show up in `count`.
    ce::RASCONN list[2] = {{sizeof(ce::RASCONN), nullptr, {}, 0}, {}};
    DWORD bytes = sizeof list, count = 0;
    ASSERT_EQ(ce::RasEnumConnections(list, &bytes, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(list[0].szEntryName), u"BT Connection");

    EXPECT_EQ(ce::RasHangUp(conn), 0u);
    // The hang-up ends the life of the handle as well as the call, so a later status query has to
    // be refused.
    EXPECT_EQ(ce::RasGetConnectStatus(conn, &status), ce::ERROR_INVALID_HANDLE);
    holder = ce::test::OpenDevice(u"COM2:");  // taken back
    EXPECT_NE(holder, ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(holder);
  });
  std::lock_guard lock(modem->mu);
  EXPECT_EQ(modem->received, "AT\rATD*99#\r");
}

// The entry's extra dial string goes first and its local number is dialled when the dial
// parameters hold none; a failing or silent modem leaves no connection and the port free.
TEST(RasDial, ModemDialogue) {
  // The first row traced: a bare "AT" goes out, then the modifier as a command of its own with
  // "AT" put before it, then "ATD" and the number. An empty modifier adds no command. The last two
  // rows expect an empty `sent`, so bad input has to be refused before anything is written to the
  // port.
  const struct {
    std::u16string modifier, number;
    std::string dialAnswer;
    DWORD result;
    std::string sent;
  } cases[] = {
      {u"+cgdcont=1,\"ip\",\"web\"", u"*99#", "CONNECT", 0, "AT\rAT+cgdcont=1,\"ip\",\"web\"\rATD*99#\r"},
      {u"", u"*99***1#", "NO CARRIER", ce::ERROR_NO_CARRIER, "AT\rATD*99***1#\r"},
      {u"", u"*99#", "BUSY", ce::ERROR_LINE_BUSY, "AT\rATD*99#\r"},
      {u"", u"*99#", "", ce::ERROR_REQUEST_TIMEOUT, "AT\rATD*99#\r"},
      {u"x\rATH", u"*99#", "CONNECT", ce::ERROR_INVALID_PARAMETER, ""},  // a control character
      {u"", u"", "CONNECT", ce::ERROR_INVALID_PARAMETER, ""},            // nothing to dial
  };
  // Each row gets its own device and modem, so neither a stored entry nor received text carries
  // over to the next.
  for (const auto& c : cases) {
    ce::test::TempDevice device;
    auto modem = std::make_shared<RecordingModem>();
    modem->dialAnswer = c.dialAnswer;
    ASSERT_TRUE(ce::sim::ConfigureSerialPort(*device, "COM2", ce::sim::SerialBackend::Peer(modem)));
    RunGuest(*device, [&] {
      ce::RASENTRY e{};
      e.dwSize = sizeof e;
      std::memcpy(e.szLocalPhoneNumber, c.number.data(), c.number.size() * 2);
      const std::u16string device = u"Bluetooth DUN on COM2";
      std::memcpy(e.szDeviceName, device.data(), device.size() * 2);
      ce::MODEMDEVCONFIG config{};
      // Limits the wait for the answer to the dial; the row with the silent modem is the one that
      // runs into it.
      config.dwCallSetupFailTimer = 5;
      std::memcpy(config.szDialModifier, c.modifier.data(), c.modifier.size() * 2);
      ASSERT_EQ(ce::RasSetEntryProperties(nullptr, u"BT Connection", reinterpret_cast<const BYTE*>(&e), sizeof e,
                                          reinterpret_cast<const BYTE*>(&config), sizeof config),
                0u);
      ce::RASDIALPARAMS params{};
      params.dwSize = sizeof params;
      // The name is 13 characters of two bytes. The phone number stays empty, which makes the dial
      // fall back on the number stored in the entry.
      std::memcpy(params.szEntryName, u"BT Connection", 13 * 2);
      ce::HRASCONN conn;
      EXPECT_EQ(ce::RasDial(nullptr, nullptr, &params, 0, nullptr, &conn), c.result);
      if (c.result == 0) {
        EXPECT_EQ(ce::RasHangUp(conn), 0u);
      } else {
        // With no connection to list, a null buffer of zero bytes is enough and the call succeeds
        // instead of asking for more room.
        DWORD bytes = 0, count = 0;
        EXPECT_EQ(ce::RasEnumConnections(nullptr, &bytes, &count), 0u);
        EXPECT_EQ(count, 0u);
      }
      // Checked after both outcomes, since a hang-up and a failed dial must each give the port
      // back.
      ce::HANDLE holder = ce::test::OpenDevice(u"COM2:");
      EXPECT_NE(holder, ce::INVALID_HANDLE_VALUE);
      ce::CloseHandle(holder);
    });
    std::lock_guard lock(modem->mu);
    EXPECT_EQ(modem->received, c.sent);
  }
}

}  // namespace
