// The booted device with the simulated Bluetooth module: a root made once, then boots that each
// take a copy of it, the phones, the taps and a fault script, and hand back what devsim said,
// what the screen showed at the shots and what stays in the root. The Sync rig on top of it: a
// root with one contact, a phone of 300 + 150 contacts and the taps of a phone-book Sync.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/screen_ocr.h"

namespace devsim::test {

inline std::string DevsimText(const std::string& command, std::vector<std::string> args, int* code) {
  args.insert(args.begin(), command);
  const DevsimOutput r = RunDevsim(args);
  *code = r.code;
  return r.out + r.err;
}

class BtBootRig {
 public:
  explicit BtBootRig(const std::string& prefix)
      : dir_(std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "seed");
  }
  ~BtBootRig() { std::filesystem::remove_all(dir_); }
  BtBootRig(const BtBootRig&) = delete;
  BtBootRig& operator=(const BtBootRig&) = delete;

  std::string Seed() const { return (dir_ / "seed").string(); }
  std::filesystem::path Dir() const { return dir_; }

  struct Run {
    std::filesystem::path root;          // the device's files after the boot
    std::string output;                  // devsim boot's report, the module's log at its end
    std::vector<ce::sim::Image> shots;   // in the order asked for; empty images where one failed
    std::string screenText;              // what the shots said, read back, lower case, one shot a line
    std::vector<std::string> shotTexts;  // the same, shot by shot (empty for shots not read)
  };

  // One boot of `seconds` on a copy of the seed: the phones, the taps (devsim's script lines
  // without the shots), shots at the times `shots` (the first `read` of them read back), the
  // fault script when not empty.
  Run Boot(const std::string& name, double seconds, const std::string& phones, const std::string& taps,
           const std::string& faults, const std::vector<double>& shots, size_t read = SIZE_MAX) {
    Run run;
    run.root = dir_ / name;
    std::filesystem::remove_all(run.root);
    std::filesystem::copy(Seed(), run.root, std::filesystem::copy_options::recursive);
    std::ofstream(dir_ / "phones.txt") << phones;
    std::ofstream script(dir_ / "taps.txt");
    script << taps;
    std::vector<std::string> shotFiles;
    for (double t : shots) {
      shotFiles.push_back((run.root / ("shot_" + std::to_string(static_cast<int>(t * 10)) + ".png")).string());
      script << "shot " << t << ":" << shotFiles.back() << "\n";
    }
    script.close();
    std::vector<std::string> args = {
        "--seconds", std::to_string(seconds),        "--root",   run.root.string(),
        "--bt",      (dir_ / "phones.txt").string(), "--script", (dir_ / "taps.txt").string()};
    if (!faults.empty()) {
      std::ofstream(dir_ / "faults.txt") << faults;
      args.push_back("--bt-faults");
      args.push_back((dir_ / "faults.txt").string());
    }
    int code = 0;
    run.output = DevsimText("boot", args, &code);
    EXPECT_EQ(code, 0) << run.output;
    for (const std::string& file : shotFiles) {
      std::string error;
      auto image = ce::sim::ReadPng(file, &error);
      EXPECT_TRUE(image) << error;
      run.shots.push_back(image ? *image : ce::sim::Image{});
      run.shotTexts.emplace_back();
      if (!image || run.shots.size() > read) continue;
      if (auto text = testsupport::OcrText(*image)) run.shotTexts.back() = testsupport::OcrLowered(*text);
      run.screenText += run.shotTexts.back() + "\n";
    }
    return run;
  }

 private:
  std::filesystem::path dir_;
};

// The module's log lines of what the phone sent ("< <...>"), in order, with a fault's mark " !"
// on those it bent or held back.
inline std::vector<std::string_view> SentLines(const std::string& output, std::string_view start) {
  std::vector<std::string_view> lines;
  const std::string needle = "< " + std::string(start);
  for (size_t at = output.find(needle); at != std::string::npos; at = output.find(needle, at + 1)) {
    const size_t end = output.find('\n', at);
    lines.push_back(std::string_view(output).substr(at, end == std::string::npos ? end : end - at));
  }
  return lines;
}

// A phone with `first` contacts in its store 1 (format 1) and `second` in its store 2 (format 2).
inline std::string SyncPhones(int first, int second, const std::string& extra = "") {
  std::ostringstream p;
  p << "module name=\"Navigator\" address=0018E4000001\n"
       "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n"
       "store phone=00112233AABB store=1 format=1\n";
  for (int i = 0; i < first; ++i)
    p << "contact phone=00112233AABB store=1 name=\"First" << i << "\" number=0170" << i << "\n";
  p << "store phone=00112233AABB store=2 format=2\n";
  for (int i = 0; i < second; ++i)
    p << "contact phone=00112233AABB store=2 name=\"Second" << i << "\" number=0171" << i << "\n";
  return p.str() + extra;
}

// Connect to the phone by hands-free, open Contacts, Sync, Yes (at 51 s).
inline constexpr const char* kSyncTaps =
    "tap 16:441,166\n"   // the communication tab
    "tap 18:197,85\n"    // Connect
    "tap 21:438,66\n"    // search
    "tap 36:200,62\n"    // the phone found
    "tap 38:438,116\n"   // connect
    "tap 40:240,85\n"    // hands-free
    "tap 46:303,85\n"    // Contacts
    "tap 49:355,250\n"   // Sync
    "tap 51:144,208\n";  // Yes

// A root with one contact, the phone of 300 + 150 contacts, the Sync's taps.
class SyncRig : public BtBootRig {
 public:
  SyncRig() : BtBootRig("bt_sync_rig") {
    std::ofstream(Dir() / "old.vcf")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Olga\r\nTEL;CELL;VOICE:0170999\r\nEND:VCARD\r\n";
    int code = 0;
    const std::string o = DevsimText("contacts", {"--root", Seed(), "--import", (Dir() / "old.vcf").string()}, &code);
    EXPECT_EQ(code, 0) << o;
  }

  struct SyncRun : Run {
    std::string list;  // "devsim contacts --list" afterwards
  };

  // One boot of 115 s: the taps of the Sync (and `moreTaps`), the phones with `extra`, the fault script.
  SyncRun Boot(const std::string& name, const std::string& extra, const std::string& faults,
               const std::vector<double>& shots, const std::string& moreTaps = "", size_t read = SIZE_MAX) {
    SyncRun run;
    static_cast<Run&>(run) =
        BtBootRig::Boot(name, 115, SyncPhones(300, 150, extra), std::string(kSyncTaps) + moreTaps, faults, shots, read);
    int code = 0;
    run.list = DevsimText("contacts", {"--root", run.root.string(), "--list"}, &code);
    EXPECT_EQ(code, 0) << run.list;
    return run;
  }
};

inline bool OldBook(const std::string& list) {
  return list.rfind("1 contacts", 0) == 0 && list.find("Olga") != std::string::npos;
}

// Entries the phone sent whole: a fault's mark " !" ends the log line of one it bent or held back.
inline int Received(const std::string& output) {
  int n = 0;
  for (std::string_view line : SentLines(output, "<L"))
    if (!line.ends_with(" !")) ++n;
  return n;
}

// The contacts as "devsim contacts --list" prints them: (first name, mobile phone).
inline std::vector<std::pair<std::string, std::string>> Pairs(const std::string& list) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("  first name: ", 0) == 0) out.push_back({line.substr(14), ""});
    if (line.rfind("  mobile phone: ", 0) == 0 && !out.empty()) out.back().second = line.substr(16);
  }
  return out;
}

}  // namespace devsim::test
