// A device with music files, a replaceable free space and the database under test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "media/songstore/library/music_database.h"
#include "media/songstore/tests/tag_fixtures.h"
#include "platform/tests/test_device.h"

namespace songstore::test {

inline std::string Narrow(const mfc::CString& s) {
  std::string out;
  for (char16_t c : s.str()) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Free bytes by folder, as a test sets them; unknown folders fail.
class FakeFreeSpace : public FreeSpaceSource {
 public:
  bool FreeBytes(const mfc::CString& folder, uint64_t& bytes) override {
    auto it = free.find(Narrow(folder));
    if (it == free.end()) return false;
    bytes = it->second;
    return true;
  }
  std::map<std::string, uint64_t> free{{"\\MyFlashDisk", 5000000}, {"\\SDMMC", 9000000}};
};

// Hands out a fixed sequence of numbers, again from the start after each seed.
class FakeRandom : public RandomSource {
 public:
  explicit FakeRandom(std::vector<int32_t> values) : values_(std::move(values)) {}
  void Seed(uint32_t) override { next_ = 0; }
  int32_t Next() override { return values_.empty() ? 0 : values_[next_++ % values_.size()]; }

 private:
  std::vector<int32_t> values_;
  size_t next_ = 0;
};

class MusicDeviceTest : public ::testing::Test {
 protected:
  MusicDeviceTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"music")) {
    ce::sim::SetProgramPath(*process_, u"\\ShellDisk\\Shell\\Tunedeck.exe");
    std::filesystem::create_directories(Host("MyFlashDisk"));
    std::filesystem::create_directories(Host("SDMMC"));
    std::filesystem::create_directories(Host("ShellDisk/Shell"));
  }
  std::filesystem::path Host(const std::string& devicePath) { return device_.FileSystemRoot() / devicePath; }
  // A song file with an ID3v1 tag (title, artist, album).
  void Song(const std::string& devicePath, const std::string& title, const std::string& artist = "",
            const std::string& album = "") {
    WriteHostFile(Host(devicePath), std::string(200, '\xFF') + Id3v1(title, artist, album));
  }
  void Run(const std::function<void()>& body) { process_->Run(body); }
  // A fresh database with the fake services (as a new run of the player would build it).
  std::unique_ptr<CMusicDatabase> NewDatabase() {
    std::unique_ptr<CMusicDatabase> db;
    Run([&] { db = std::make_unique<CMusicDatabase>(); });
    db->SetFreeSpaceSource(&free_);
    return db;
  }
  void SetShellLanguage(ce::DWORD language) {
    Run([&] {
      ce::HKEY key{};
      ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, nullptr, 0, 0, nullptr, &key, nullptr);
      ce::RegSetValueEx(key, u"ShellLang", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&language),
                        sizeof language);
      ce::RegCloseKey(key);
    });
  }
  std::vector<std::string> Titles(CMusicDatabase& db) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < db.m_ItemCount; ++i) out.push_back(Narrow(db.Item(i)->m_strTitle));
    return out;
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  FakeFreeSpace free_;
};

}  // namespace songstore::test
