/*
 * Exercises the registry functions on a simulated device, calling them from inside a process
 * because that is where the tests run their API code. Query results are checked from a table of
 * cases, while key lifetime, enumeration and persistence are sequences in which later checks
 * depend on earlier writes. The last test starts three devices in turn over one directory, so
 * values flushed by the first must be found by the second and dropped by the third.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ce/kernel.h"
#include "ce/registry.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

// One query against a 16-byte string value. buffer_size goes in through the size argument and
// expected_size is what that same variable must hold afterwards, so a row covers both directions.
struct QueryCase {
  const char* name;
  const char16_t* value;
  bool pass_buffer;
  DWORD buffer_size;
  LONG expected;
  DWORD expected_size;
};

class RegistryQueryTest : public ::testing::TestWithParam<QueryCase> {};

// "GpsVersion" holds 7 characters and the terminator: 16 bytes.
TEST_P(RegistryQueryTest, ResultCodeAndSize) {
  const QueryCase c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([&] {
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    const char16_t version[] = u"$PNVQ60";
    ASSERT_EQ(RegSetValueEx(key, u"GpsVersion", 0, REG_SZ, Bytes(version), sizeof version), ERROR_SUCCESS);
    BYTE buffer[64];
    // The fill byte makes a stray write visible: buffer[0] must still be 0xEE after
    // ERROR_MORE_DATA.
    std::memset(buffer, 0xEE, sizeof buffer);
    DWORD size = c.buffer_size;
    DWORD type = 0;
    // With pass_buffer false the data pointer is null, which asks only for the type and size and
    // succeeds even though the size passed in is 0.
    EXPECT_EQ(RegQueryValueEx(key, c.value, nullptr, &type, c.pass_buffer ? buffer : nullptr, &size), c.expected);
    EXPECT_EQ(size, c.expected_size);
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_EQ(type, REG_SZ);
    }
    if (c.expected == ERROR_MORE_DATA) {
      EXPECT_EQ(buffer[0], 0xEE) << "nothing written on ERROR_MORE_DATA";
    }
    if (c.expected == ERROR_SUCCESS && c.pass_buffer) {
      EXPECT_EQ(std::memcmp(buffer, version, sizeof version), 0);
    }
    RegCloseKey(key);
  });
}

// The sizes sit on both sides of the 16 bytes needed: 15 fails, 16 fits. "Larger" also spells the
// value name in lower case, so it covers case-insensitive lookup. For the missing value the size
// must stay at the 64 passed in. The names become test name suffixes, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Codes, RegistryQueryTest,
                         ::testing::Values(QueryCase{"SizeOnly", u"GpsVersion", false, 0, ERROR_SUCCESS, 16},
                                           QueryCase{"TooSmall", u"GpsVersion", true, 15, ERROR_MORE_DATA, 16},
                                           QueryCase{"ZeroBuffer", u"GpsVersion", true, 0, ERROR_MORE_DATA, 16},
                                           QueryCase{"Exact", u"GpsVersion", true, 16, ERROR_SUCCESS, 16},
                                           QueryCase{"Larger", u"gpsversion", true, 64, ERROR_SUCCESS, 16},
                                           QueryCase{"MissingValue", u"Status", true, 64, ERROR_FILE_NOT_FOUND, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, KeysOpenCaseInsensitivelyAndReportMissingAndDeleted) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Drivers\\NVQVCP1", 0, nullptr, 0, 0, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY again;
    // The second handle reaches the same key through a differently cased path. It stays open past
    // the deletion below to show what a stale handle reports.
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"drivers\\nvqvcp1", 0, nullptr, 0, 0, nullptr, &again, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY missing;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Drivers\\Nothing", 0, 0, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Drivers", 0, 0, &missing), ERROR_FILE_NOT_FOUND) << "trees apart";
    EXPECT_EQ(RegDeleteValue(key, u"Index"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"DRIVERS"), ERROR_SUCCESS);  // with its subkeys
    const DWORD one = 1;
    // The handle is still valid but its key is gone, so the write fails with ERROR_KEY_DELETED
    // rather than ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegSetValueEx(again, u"Index", 0, REG_DWORD, Bytes(&one), 4), static_cast<LONG>(ERROR_KEY_DELETED));
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Drivers\\NVQVCP1", 0, 0, &missing), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key must still be closed once, and that succeeds; only the second
    // close finds the handle invalid.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    RegCloseKey(again);
  });
}

TEST(Registry, EnumeratesKeysAndValuesWithBufferChecks) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    HKEY key;
    RegCreateKeyEx(HKEY_CURRENT_USER, u"Settings", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    HKEY sub;
    RegCreateKeyEx(key, u"Alpha", 0, nullptr, 0, 0, nullptr, &sub, nullptr);
    RegCloseKey(sub);
    RegCreateKeyEx(key, u"Beta", 0, nullptr, 0, 0, nullptr, &sub, nullptr);
    RegCloseKey(sub);
    const BYTE blob[3] = {1, 2, 3};
    RegSetValueEx(key, u"Blob", 0, REG_BINARY, blob, 3);
    WCHAR name[16];
    // The size counts characters, not bytes. Going in it is the room in the buffer, coming out it
    // is the length without the terminator, 4 for "Beta". It is therefore set again before each
    // later call.
    DWORD name_size = 16;
    EXPECT_EQ(RegEnumKeyEx(key, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Beta");
    EXPECT_EQ(name_size, 4u);
    name_size = 4;  // no room for the terminator
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    name_size = 16;
    // Subkeys have indexes 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    BYTE data[2];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    name_size = 16;
    // The name has room enough, so the error comes from the data: two bytes are offered for a
    // three-byte blob, and data_size must come back as the 3 needed.
    EXPECT_EQ(RegEnumValue(key, 0, name, &name_size, nullptr, &type, data, &data_size), ERROR_MORE_DATA);
    EXPECT_EQ(data_size, 3u);
    name_size = 16;
    EXPECT_EQ(RegEnumValue(key, 1, name, &name_size, nullptr, &type, data, &data_size), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
  });
}

// The temporary stream is destroyed at the end of the statement, which closes the file, so the
// text is on disk before a device reads it.
void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Opens the key, reads one value and closes the key again. The last code goes to *result; a return
// of 0 can also be a stored zero, so callers tell the two apart by *result.
DWORD ReadDword(HKEY root, const char16_t* key_name, const char16_t* value, LONG* result) {
  HKEY key;
  DWORD v = 0;
  DWORD size = 4;
  *result = RegOpenKeyEx(root, key_name, 0, 0, &key);
  if (*result != ERROR_SUCCESS) return 0;
  *result = RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(key);
  return v;
}

TEST(Registry, SeedAtColdBootSnapshotAtWarmBoot) {
  test::TempDir dir;
  const auto seed = dir.path() / "seed.reg";
  WriteText(seed,
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\NVQGPS]\n\"Status\"=dword:00000003\nthis line is wrong\n"
            "[HKEY_LOCAL_MACHINE\\Platform]\n\"GpsVersion\"=\"v1\"\n");
  auto options = test::Options(dir);
  options.registry_seed = seed;
  {
    sim::Device device(options);
    const auto log = device.DebugLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("line 4"), std::string::npos) << log[0];
    device.NewProcess(u"p")->Run([] {
      LONG r;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", &r), 3u);
      EXPECT_EQ(r, ERROR_SUCCESS);
      HKEY key;
      RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"NVQGPS", 0, 0, &key);
      // The value differs from the seed's 3, so the later boots can tell snapshot and seed apart.
      const DWORD one = 1;
      RegSetValueEx(key, u"Status", 0, REG_DWORD, Bytes(&one), 4);
      const char16_t version[] = u"$PNVQ605,1*00\r\n";  // control characters survive the snapshot
      RegSetValueEx(key, u"Version", 0, REG_SZ, Bytes(version), sizeof version);
      // Two strings, each with its terminator, plus the literal's own closing zero: a, 0, b, 0, 0
      // are five units, so sizeof gives the 10 bytes expected after the warm boot.
      const char16_t multi[] = u"a\0b\0";
      RegSetValueEx(key, u"Multi", 0, REG_MULTI_SZ, Bytes(multi), sizeof multi);
      EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
      RegCloseKey(key);
    });
  }
  // The seed path stays set in the options, so reading 1 below proves that a warm boot prefers the
  // snapshot. The first device has already been destroyed at the end of its block.
  options.cold_boot = false;
  {
    sim::Device device(options);
    device.NewProcess(u"p")->Run([] {
      LONG r;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", &r), 1u);
      HKEY key;
      RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"NVQGPS", 0, 0, &key);
      char16_t text[32] = {};
      DWORD size = sizeof text;
      EXPECT_EQ(RegQueryValueEx(key, u"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(std::u16string(text), u"$PNVQ605,1*00\r\n");
      // The previous query stored the length of "Version" in size, so the full capacity has to be
      // restored before the next one.
      size = sizeof text;
      DWORD type = 0;
      EXPECT_EQ(RegQueryValueEx(key, u"Multi", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
      EXPECT_EQ(type, REG_MULTI_SZ);
      EXPECT_EQ(size, 10u);
      RegCloseKey(key);
    });
  }
  // The snapshot is still in the same directory; getting 3 back shows that a cold boot does not
  // use it.
  options.cold_boot = true;
  {
    sim::Device device(options);
    device.NewProcess(u"p")->Run([] {
      LONG r;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", &r), 3u) << "a cold boot starts from the seed";
    });
  }
}

}  // namespace
}  // namespace ce
