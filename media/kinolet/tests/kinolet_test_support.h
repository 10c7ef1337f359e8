// A device with the player's program folder, and small helpers for the player's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "platform/tests/test_device.h"

namespace kinolet::test {

inline constexpr const char16_t* kProgram = u"\\ShellDisk\\VideoPlayer\\Kinolet.exe";
inline constexpr const char16_t* kAppDir = u"\\ShellDisk\\VideoPlayer";

// Ties together a temporary root folder, a simulated device on that root and one process named
// Kinolet.exe. Tests place files through the host paths, then run their body inside the process
// with Run.
class PlayerDevice {
 public:
  PlayerDevice() : PlayerDevice(std::make_shared<ce::test::TempDir>()) {}
  // A second device run on the same root (a restart).
  explicit PlayerDevice(std::shared_ptr<ce::test::TempDir> dir)
      : dir_(std::move(dir)), device_(ce::test::Options(*dir_)), process_(device_.NewProcess(u"Kinolet.exe")) {
    // The program path is set in the constructor, so it is in place before Run can start a body.
    ce::sim::SetProgramPath(*process_, kProgram);
    // Creates the missing parents too and accepts folders that already exist, which a second
    // device on the same root relies on.
    std::filesystem::create_directories(device_.FileSystemRoot() / "ShellDisk" / "VideoPlayer" / "Skin");
  }
  ce::sim::Device& device() { return device_; }
  // Handing this pointer to another PlayerDevice shares the root, so files written by the first
  // are there for the second.
  const std::shared_ptr<ce::test::TempDir>& dir() const { return dir_; }
  void Run(std::function<void()> body) { process_->Run(std::move(body)); }
  // Host path of a device path written with '/' ("SDMMC/Video/a.mp4").
  std::filesystem::path Host(const std::string& devicePath) const { return device_.FileSystemRoot() / devicePath; }
  void Write(const std::string& devicePath, const std::string& bytes) const {
    const std::filesystem::path p = Host(devicePath);
    std::filesystem::create_directories(p.parent_path());
    // Replaces an existing file. Binary mode keeps "\r\n" as given, and the temporary stream
    // closes at the end of the statement, so the bytes are written out before Write returns.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::string ReadHost(const std::string& devicePath) const {
    std::ifstream in(Host(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  // Declaration order matters: device_ is built from *dir_ and process_ from device_, and
  // destruction runs the other way round.
  std::shared_ptr<ce::test::TempDir> dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Widens byte by byte without decoding UTF-8, so only ASCII text keeps its meaning.
inline std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Registry helpers, for guest threads.
inline bool ReadDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t& value) {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(root, path, 0, ce::KEY_READ, &key) != 0) return false;
  ce::DWORD type = 0;
  ce::DWORD size = 4;
  uint8_t b[4] = {};
  const bool ok = ce::RegQueryValueEx(key, name, nullptr, &type, b, &size) == 0 && type == ce::REG_DWORD;
  ce::RegCloseKey(key);
  // Lowest byte first: 78 56 34 12 gives 0x12345678. The top byte is made unsigned before the
  // shift to keep it out of an int's sign bit. Once the key has opened, value is overwritten even
  // if the result is false.
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return ok;
}

inline bool ReadText(ce::HKEY root, const char16_t* path, const char16_t* name, std::u16string& value) {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(root, path, 0, ce::KEY_READ, &key) != 0) return false;
  ce::DWORD type = 0;
  ce::DWORD size = 0;
  // The first query passes no buffer and only fetches the type and the size in bytes.
  bool ok = ce::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == 0 && type == ce::REG_SZ;
  if (ok) {
    // Two bytes per unit plus one spare zero, so the text ends even if it was stored without a
    // terminator: 10 bytes give 6 units.
    std::u16string buffer(size / 2 + 1, u'\0');
    ok = ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(buffer.data()), &size) == 0;
    // Copying from c_str() stops at the first zero and drops the padding.
    value = std::u16string(buffer.c_str());
  }
  ce::RegCloseKey(key);
  return ok;
}

// Returns void because ASSERT_EQ needs it; a failed assertion leaves this function but not its
// caller.
inline void WriteValue(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD type, const void* data,
                       ce::DWORD size) {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  ASSERT_EQ(ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, &disposition), 0);
  ASSERT_EQ(ce::RegSetValueEx(key, name, 0, type, static_cast<const ce::BYTE*>(data), size), 0);
  ce::RegCloseKey(key);
}

inline void WriteDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  WriteValue(root, path, name, ce::REG_DWORD, b, 4);
}

inline void WriteText(ce::HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text) {
  // The size is in bytes and counts the terminator: "Trip" is stored as (4 + 1) * 2 = 10.
  WriteValue(root, path, name, ce::REG_SZ, text.c_str(), static_cast<ce::DWORD>((text.size() + 1) * 2));
}

inline bool KeyExists(ce::HKEY root, const char16_t* path) {
  ce::HKEY key{};
  // Any failure to open counts as absent, not just a missing key.
  if (ce::RegOpenKeyEx(root, path, 0, ce::KEY_READ, &key) != 0) return false;
  ce::RegCloseKey(key);
  return true;
}

// UTF-16LE bytes of a text.
inline std::string Utf16Le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    // Low byte first, with no byte order mark added: u"A" becomes 41 00.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

}  // namespace kinolet::test
