// The remote-access entry "BT Connection": its blocks, the APN in the extra dial string, the
// check for a Bluetooth modem, and APNs that are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bluetooth/dunwriter/dunwriter.h"
#include "ce/sim/device.h"
#include "ce/sim/ras.h"

namespace {

namespace fs = std::filesystem;

// A simulated device in its own directory, named after the process id so that test programs
// running side by side do not share files.
struct GuestDevice {
  fs::path root = fs::temp_directory_path() / ("dunwriter_" + std::to_string(::getpid()));
  std::unique_ptr<ce::sim::Device> device;
  GuestDevice() {
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(root);
    ce::sim::DeviceOptions o;
    o.root = root;
    o.clock = ce::sim::ClockMode::Virtual;
    device = std::make_unique<ce::sim::Device>(o);
  }
  ~GuestDevice() {
    // The device goes before its files are deleted. The error code form of remove_all reports a
    // failure without throwing, which a destructor must not do.
    device.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Runs the function in a fresh guest process and ends that process afterwards. A failed ASSERT
  // inside leaves only the function, so the process is still ended.
  void Run(std::function<void()> fn) {
    auto p = device->NewProcess(u"Phonedeck");
    p->Run(std::move(fn));
    p->Terminate(0);
  }
};

struct Stored {
  ce::RASENTRY entry{};
  ce::MODEMDEVCONFIG config{};
};

// Reads through the RAS call and not from the writer's members, so the tests see what was really
// stored.
bool ReadEntry(Stored* out) {
  ce::DWORD es = sizeof out->entry, cs = sizeof out->config;
  return ce::RasGetEntryProperties(nullptr, u"BT Connection", reinterpret_cast<ce::BYTE*>(&out->entry), &es,
                                   reinterpret_cast<ce::BYTE*>(&out->config), &cs) == 0;
}

// The names cover an empty one, the three allowed signs and the full 238 characters. Each case
// stores under the same entry name and so replaces the one before.
TEST(Dunwriter, WritesTheEntryForTheApn) {
  GuestDevice dev;
  dev.Run([] {
    const struct {
      std::u16string apn;
      bool ok;
      std::u16string modifier;
    } cases[] = {
        {u"internet", true, u"+cgdcont=1,\"ip\",\"internet\""},
        {u"", true, u"+cgdcont=1,\"ip\",\"\""},
        {u"web.op-1_x", true, u"+cgdcont=1,\"ip\",\"web.op-1_x\""},
        {std::u16string(238, u'a'), true, u"+cgdcont=1,\"ip\",\"" + std::u16string(238, u'a') + u"\""},
    };
    for (const auto& c : cases) {
      CDunwriter w;
      EXPECT_EQ(w.UpdateRASReg(c.apn), c.ok);
      Stored s;
      ASSERT_TRUE(ReadEntry(&s));
      EXPECT_EQ(std::u16string(s.config.szDialModifier), c.modifier);
    }
    // These fields do not depend on the name, so one look after the last case is enough. The
    // expected values are plain numbers, so a wrong constant shows up too: 0x10 stands for
    // RASEO_RemoteDefaultGateway, 4 for RASNP_Ip.
    Stored s;
    ASSERT_TRUE(ReadEntry(&s));
    EXPECT_EQ(s.entry.dwSize, 3472u);
    EXPECT_EQ(s.entry.dwfOptions, 0x10u);
    EXPECT_EQ(s.entry.dwCountryCode, 886u);
    EXPECT_EQ(std::u16string(s.entry.szAreaCode), u"03");
    EXPECT_EQ(std::u16string(s.entry.szLocalPhoneNumber), u"*99#");
    EXPECT_EQ(std::u16string(s.entry.szDeviceType), u"modem");
    EXPECT_EQ(std::u16string(s.entry.szDeviceName), u"Bluetooth DUN on COM2");
    EXPECT_EQ(s.entry.dwfNetProtocols, 4u);
    EXPECT_EQ(s.entry.dwFramingProtocol, 1u);
    EXPECT_EQ(s.config.wVersion, 0x30u);
    EXPECT_EQ(s.config.dwCallSetupFailTimer, 120u);
    EXPECT_EQ(s.config.dwModemOptions, 0x100u);
    EXPECT_EQ(s.config.dwBaudRate, 115200u);
    EXPECT_EQ(s.config.ByteSize, 8u);
    // Repeated calls leave one entry.
    ce::DWORD bytes = 0, count = 0;
    // Without a buffer the call only reports the count: four stores must have left one entry.
    ce::RasEnumEntries(nullptr, nullptr, nullptr, &bytes, &count);
    EXPECT_EQ(count, 1u);
  });
}

TEST(Dunwriter, RefusesApnsThatCouldChangeTheModemCommand) {
  GuestDevice dev;
  dev.Run([] {
    CDunwriter w;
    ASSERT_TRUE(w.UpdateRASReg(u"internet"));
    // Each name breaks a rule: a quote and carriage return that would end the string and begin a
    // new command, a space, a semicolon, a letter outside ASCII, and 239 characters, one over the
    // limit.
    for (const std::u16string& apn : {std::u16string(u"a\"\rATH"), std::u16string(u"a b"), std::u16string(u"x;y"),
                                      std::u16string(u"\u00E9"), std::u16string(239, u'a')}) {
      CDunwriter other;
      EXPECT_FALSE(other.UpdateRASReg(apn));
    }
    Stored s;
    ASSERT_TRUE(ReadEntry(&s));
    EXPECT_EQ(std::u16string(s.config.szDialModifier), u"+cgdcont=1,\"ip\",\"internet\"");  // untouched
  });
}

TEST(Dunwriter, NoBluetoothModemGivesFalseButKeepsTheEntry) {
  GuestDevice dev;
  // Each device meets half of the condition: the first is a modem without the Bluetooth name, the
  // second has the name but is no modem.
  ce::sim::SetRasDevices(*dev.device,
                         {{u"modem", u"Serial cable on COM1", u"COM1:"}, {u"direct", u"Bluetooth X", u"COM2:"}});
  dev.Run([] {
    CDunwriter w;
    // The search for a modem runs after the store, hence false here and yet an entry to read
    // below.
    EXPECT_FALSE(w.UpdateRASReg(u"internet"));
    Stored s;
    ASSERT_TRUE(ReadEntry(&s));
    EXPECT_EQ(std::u16string(s.config.szDialModifier), u"+cgdcont=1,\"ip\",\"internet\"");
  });
}

}  // namespace
