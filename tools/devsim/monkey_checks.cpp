#include "tools/devsim/monkey_checks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_shell/lumapilib/registry_backup_record.h"
#include "bluetooth/namebook/contacts_file.h"
#include "bluetooth/pairlink/trust_list.h"
#include "media/kinolet/library/play_list_file.h"
#include "tools/imagegen/src/image_builder.h"

namespace devsim {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kNoticeWithinMs = 1000;  // a save's notice comes within this of its operations
constexpr size_t kPhoneSettingsSize = 16;  // BTSettings.dat

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The files a person keeps, the temporary names their saves write first, and the notice (by
// its name in the string table) a save that found no room shows.
struct KeptFile {
  const char* what;
  const char* path;  // under the root's "fs"
  const char* temporary;
  const char* notice;  // "GROUP NAME" in the string table; null: none
};
constexpr KeptFile kKeptFiles[] = {
    {"the play lists", "ShellDisk/VideoPlayer/ksiPlayFolder.lst", ".new", "player 2103"},
    {"the settings backup", "ShellDisk/Shell/RegBack.fdf", ".tmp", "shell SHELL_SETTINGS_NOT_SAVED"},
    {"the phone book", "ShellDisk/Shell/Contacts.db", ".tmp", nullptr},
    {"the trusted phones", "ShellDisk/Shell/BtData/pairedlist", ".new", "gui BT_PAIRED_NOT_SAVED"},
    {"the phone's settings", "ShellDisk/Shell/BtData/BTSettings.dat", ".new", "gui BT_SETTINGS_NOT_SAVED"},
};

// A kept file as the next start reads it: the file, or the temporary file a save left alone in
// its place.
std::optional<std::string> AsRead(const fs::path& root, const KeptFile& f) {
  const fs::path path = root / "fs" / f.path;
  if (auto bytes = ReadWhole(path)) return bytes;
  return ReadWhole(path.string() + f.temporary);
}

// A path's last name (either separator), in lower case.
std::string Leaf(const std::string& devicePath) {
  std::string leaf = devicePath.substr(devicePath.find_last_of("\\/") + 1);
  for (char& c : leaf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return leaf;
}

// Whether a file operation names the kept file or its temporary file.
bool Names(const ce::sim::FileOp& op, const KeptFile& f) {
  const std::string leaf = Leaf(f.path), temporary = leaf + f.temporary;
  for (const std::string& p : {op.path, op.target})
    if (!p.empty() && (Leaf(p) == leaf || Leaf(p) == temporary)) return true;
  return false;
}

// Whether a file operation changes the kept file itself: a write into it, or a file renamed or
// copied onto it.
bool Replaces(const ce::sim::FileOp& op, const KeptFile& f) {
  const std::string leaf = Leaf(f.path);
  if (op.kind == ce::sim::FileOpKind::Write || op.kind == ce::sim::FileOpKind::Truncate) return Leaf(op.path) == leaf;
  if (op.kind == ce::sim::FileOpKind::Rename || op.kind == ce::sim::FileOpKind::Copy)
    return !op.target.empty() && Leaf(op.target) == leaf;
  return false;
}

// The texts of each kept file's notice in every language of the string table.
std::vector<std::vector<std::string>> NoticeTexts() {
  std::vector<std::vector<std::string>> texts(std::size(kKeptFiles));
  std::ifstream table(imagegen::DefaultSourceDir() / "strings.txt");
  for (std::string line; std::getline(table, line);) {
    for (size_t i = 0; i < std::size(kKeptFiles); ++i) {
      const char* notice = kKeptFiles[i].notice;
      if (notice == nullptr || line.rfind(std::string(notice) + " |", 0) != 0) continue;
      std::istringstream fields(line);
      std::string field;
      std::getline(fields, field, '|');  // the name
      while (std::getline(fields, field, '|')) {
        const size_t eq = field.find('=');
        std::string text = eq != std::string::npos && eq == 4 ? field.substr(eq + 1) : field;
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) texts[i].push_back(text);
      }
    }
  }
  return texts;
}

}  // namespace

std::string LineWith(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return {};
  const size_t start = text.rfind('\n', at);
  const size_t end = text.find('\n', at);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     (end == std::string::npos ? text.size() : end) - (start == std::string::npos ? 0 : start + 1));
}

// What every run must hold: devsim ended well, no program was ended from outside, and no kept
// file was found damaged at the start.
std::string CheckRun(const MonkeyRun& r) {
  if (r.code != 0) return "devsim ended with status " + std::to_string(r.code) + ": " + r.err;
  // A restart the person asked for (a GPS reset, the factory settings) ends every program, and
  // the supervisor ends the photo album and the video player when the card they show goes out;
  // any other end from outside is the supervisor's or a fault's.
  const bool restarted =
      r.out.find("restart (clean)") != std::string::npos || r.out.find("restart (warm)") != std::string::npos;
  for (size_t at = r.out.find("(terminated)"); at != std::string::npos && !restarted;
       at = r.out.find("(terminated)", at + 1)) {
    const std::string line = LineWith(r.out.substr(r.out.rfind('\n', at) + 1), "(terminated)");
    const std::string when = line.substr(0, line.find(']') + 1);
    const bool cardProgram =
        line.find("end Pictarn.exe") != std::string::npos || line.find("end Kinolet.exe") != std::string::npos;
    if (!(cardProgram && r.out.find(when + " event card=out") != std::string::npos))
      return "a program was ended: " + line;
  }
  if (std::string l = LineWith(r.out, "damaged, settings not restored"); !l.empty())
    return "a damaged settings backup: " + l;
  if (std::string l = LineWith(r.err, "devsim"); !l.empty()) return "devsim said: " + l;
  return {};
}

// The device boots to its launcher: its window is on screen at the end of the last power-on.
std::string CheckLauncher(const MonkeyRun& r) {
  const size_t windows = r.out.find("windows (top first):\n");
  if (windows == std::string::npos) return "no window list at the end of the power-on";
  std::istringstream lines(r.out.substr(windows));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ' ') continue;
    if (line.find("process Startdeck.exe") != std::string::npos && line.find(" hidden") == std::string::npos) return {};
  }
  return "the launcher's window is not on screen after the power-on";
}

// Every file a person keeps, as the next start reads it, is whole.
std::string CheckKeptFiles(const fs::path& root) {
  const fs::path shell = root / "fs" / "ShellDisk" / "Shell";
  const fs::path player = root / "fs" / "ShellDisk" / "VideoPlayer";
  // The play lists: the file, or the temporary file a save left alone in its place.
  std::optional<std::string> lists = ReadWhole(player / "ksiPlayFolder.lst");
  bool temporary = false;
  if (!lists) {
    lists = ReadWhole(player / "ksiPlayFolder.lst.new");
    temporary = true;
  }
  if (lists) {
    kinolet::CPlayListFile file;
    const bool read = file.OpenBytes(*lists);
    // A first save cut short leaves a temporary file that was never the person's lists.
    if (!temporary && (!read || !file.IsWhole())) return "the play lists are damaged";
  }
  if (const auto backup = ReadWhole(shell / "RegBack.fdf")) {
    bool zero = true;
    for (char c : *backup) zero = zero && c == 0;
    if (backup->size() != kRegistryBackupSize || zero) return "the settings backup is damaged";
  }
  if (const auto contacts = ReadWhole(shell / "Contacts.db")) {
    MemoryRecordInput input(*contacts);
    if (ReadContactFile(input).damaged) return "the phone book is damaged";
  }
  // The trusted phones: whole entries, each on its line; the phone's settings: none yet, or all 16 bytes.
  if (const auto trusted = ReadWhole(shell / "BtData" / "pairedlist")) {
    pairlink::TrustList list;
    pairlink::ParseTrustListText(*trusted, &list);
    if (pairlink::TrustListFileText(list) != *trusted) return "the trusted phones are damaged";
  }
  if (const auto settings = ReadWhole(shell / "BtData" / "BTSettings.dat");
      settings && !settings->empty() && settings->size() != kPhoneSettingsSize) {
    return "the phone's settings are damaged";
  }
  return {};
}

KeptState Kept(const fs::path& root) {
  KeptState state;
  for (const KeptFile& f : kKeptFiles) state.push_back(AsRead(root, f));
  return state;
}

std::string CheckSaidAndKept(const MonkeyRun& r, const std::vector<ce::sim::FileOp>& ops,
                             const std::optional<KeptState>& before, const KeptState& after, int64_t handFromMs) {
  static const std::vector<std::vector<std::string>> notices = NoticeTexts();
  for (size_t i = 0; i < std::size(kKeptFiles); ++i) {
    const KeptFile& f = kKeptFiles[i];
    bool touchedByHand = false;
    for (const ce::sim::FileOp& op : ops) touchedByHand = touchedByHand || (op.at_ms >= handFromMs && Names(op, f));
    if (before && (*before)[i] && !touchedByHand && (*before)[i] != after[i]) {
      return "the start changed " + std::string(f.what) + " the run before kept (" +
             std::to_string((*before)[i]->size()) + " bytes, now " +
             (after[i] ? std::to_string(after[i]->size()) + " bytes" : std::string("none")) + ")";
    }
    for (const std::string& text : notices[i]) {
      for (size_t at = r.out.find("shows: " + text); at != std::string::npos;
           at = r.out.find("shows: " + text, at + 1)) {
        const size_t open = r.out.rfind('[', at);
        const int64_t toldMs =
            static_cast<int64_t>(std::llround(std::strtod(r.out.c_str() + open + 1, nullptr) * 1000));
        for (const ce::sim::FileOp& op : ops) {
          if (Replaces(op, f) && op.at_ms <= toldMs && op.at_ms >= toldMs - kNoticeWithinMs) {
            return "told \"" + text + "\" at " + std::to_string(toldMs) + " ms, yet " + f.what + " was written (" +
                   ce::sim::FormatFileOp(op) + ")";
          }
        }
      }
    }
  }
  return {};
}

}  // namespace devsim
