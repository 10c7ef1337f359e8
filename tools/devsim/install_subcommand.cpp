#include "tools/devsim/utf_text.h"
#include "tools/devsim/install_subcommand.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/warden/autorun_check.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/hardware.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/power.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "install/common/install_common.h"
#include "install/common/kept_shell.h"
#include "install/deployer/deployer.h"
#include "install/setup/setup.h"
#include "install/tallywise/crc_list.h"
#include "install/tallywise/tallywise.h"
#include "install/wceload/wceload.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/devsim/boot_subcommand.h"

namespace devsim {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kShellEntry = u"\\ShellDisk\\Shell\\WynShell.exe";
constexpr int64_t kRestartWaitMs = 120000;  // host time

struct InstallShot {
  int64_t atMs = 0;
  std::string file;
};

struct InstallState {
  fs::path card;
  int width = 480, height = 272;
  std::vector<InstallShot> shots;  // in time order
  std::unique_ptr<ce::sim::MessageBoxScript> boxes;
  std::vector<std::string> boxTexts;
  std::shared_ptr<bbsim::BbSim> baseband = std::make_shared<bbsim::BbSim>();
};

// The card's files; refused when anything in it is a link or no plain file.
std::string CheckCardFolder(const fs::path& card) {
  std::error_code ec;
  if (!fs::is_directory(card, ec) || fs::is_symlink(card, ec)) return card.string() + " is no folder";
  for (auto it = fs::recursive_directory_iterator(card, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink()) return "the card holds a link: " + it->path().string();
    if (!it->is_regular_file() && !it->is_directory()) return "the card holds a special file: " + it->path().string();
  }
  return ec ? ec.message() : std::string();
}

// Runs fn on a new guest process. With the clock free, device time moves while fn waits, and
// fn wakes first at its times (it sees the device as it stood when the time came); held, fn
// runs at the device's present time (it must not wait for time).
bool RunOnDevice(ce::sim::Device& device, const std::u16string& name, const std::function<void()>& fn,
                 bool clockFree = false) {
  auto process = device.NewProcess(name);
  bool finished = false;
  if (clockFree) {
    process->WakeFirst();
    device.ReleaseClock();
  }
  process->Run([&] {
    fn();
    finished = true;
  });
  if (clockFree) device.HoldClock();
  process->Terminate(0);
  return finished;
}

// The card's autorun through the supervisor's own check; whether it started the program.
bool RunCardAutorun() {
  const auto started = warden::StartCardAutorun();
  if (!started) {
    ce::NKDbgPrintfW(u"autorun: nothing started (the card's check or mode)\n");
    return false;
  }
  ce::NKDbgPrintfW(u"autorun: started %s\n", started->programPath.c_str());
  ce::CloseHandle(started->process);
  return true;
}

constexpr int64_t kInstallerLookMs = 100;  // device time between looks for Deployer's end

// The shell's entry program started on the calling guest thread; whether it is there. A shell
// kept aside by an installation that did not finish comes back first.
bool StartShell() {
  install::BringBackKeptShell();
  if (ce::GetFileAttributes(kShellEntry) == ce::INVALID_FILE_ATTRIBUTES) return false;
  ce::PROCESS_INFORMATION pi;
  if (ce::CreateProcess(kShellEntry, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    ce::CloseHandle(pi.hProcess);
    ce::NKDbgPrintfW(u"boot: started %s\n", kShellEntry);
  } else {
    ce::NKDbgPrintfW(u"boot: cannot start %s\n", kShellEntry);
  }
  return true;
}

// The card's installer has run and is gone.
bool InstallerEnded(ce::sim::Device& device) { return !device.FindProcess(u"Deployer.exe"); }

// Every file of the card's CRC lists against the device; lines of the report.
void VerifyInstalled(std::ostream& out) {
  for (uint32_t package = 0; package < 3; ++package) {
    char16_t list[260] = {};
    ProfileGetString(install::SectionName(package), u"CRCLISTPath", u"", list, 260, install::kCardIniPath);
    if (list[0] == 0) continue;
    std::string text;
    const ce::HANDLE f =
        ce::CreateFile(list, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    if (!f || f == ce::INVALID_HANDLE_VALUE) continue;
    char chunk[4096];
    ce::DWORD got = 0;
    while (ce::ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    ce::CloseHandle(f);
    size_t good = 0, total = 0;
    for (const auto& line : tallywise::ParseCrcList(text)) {
      if (line.kind != tallywise::ListLineKind::Entry) continue;
      ++total;
      const std::u16string path(line.path.begin(), line.path.end());
      const auto crc = install::FileCrc16(path, 0x4000);
      if (crc && tallywise::CrcMatches(line.crcText, *crc)) {
        ++good;
      } else {
        out << "  differs: " << line.path << "\n";
      }
    }
    out << "verified " << Utf8(install::SectionName(package)) << ": " << good << " of " << total << " files\n";
  }
}

}  // namespace

Subcommand InstallSubcommand(DeviceSettings&) {
  auto state = std::make_shared<InstallState>();
  Subcommand sub;
  sub.name = "install";
  sub.summary =
      "Inserts an install card (a host folder, e.g. <build>/image/card): the card's autorun starts Deployer, which "
      "asks before replacing a running shell (answered Yes), restarts, and at the next start installs the packages "
      "through the package installer, Setup and Tallywise, then restarts again and boots the installed device. Prints "
      "the installers' lines, the message boxes and the restarts, then checks every listed file against the card's "
      "CRC lists.";
  sub.options = {
      {"--card", "DIR", "the install card's folder (its files are copied into the slot)",
       [state](const std::string& v, std::string& e) {
         state->card = v;
         if (v.empty()) e = "needs a folder";
         return !v.empty();
       }},
      ScreenSizeOption(&state->width, &state->height),
      {"--shot", "T:FILE", "write the screen as PNG at device second T (the run goes on until then); may repeat",
       [state](const std::string& v, std::string& e) {
         double t = 0;
         std::string file;
         if (!ParseSecondsPrefix(v, &t, &file)) {
           e = "expected T:FILE, got \"" + v + "\"";
           return false;
         }
         state->shots.push_back({static_cast<int64_t>(t * 1000.0), file});
         std::stable_sort(state->shots.begin(), state->shots.end(),
                          [](const InstallShot& a, const InstallShot& b) { return a.atMs < b.atMs; });
         return true;
       }},
  };
  sub.configure = [state](DeviceSettings& settings) -> std::string {
    if (state->card.empty()) return "--card DIR is needed";
    if (settings.seconds <= 0) settings.seconds = 120;
    if (std::string e = ConfigureSimulatedSky(bbsim::ScenarioConfig{}, settings, *state->baseband); !e.empty()) {
      return e;
    }
    return CheckCardFolder(state->card);
  };
  sub.prepare = [state](Session& session) -> std::string {
    ce::sim::Device& device = session.Device();
    ce::sim::ConfigureScreen(device, state->width, state->height);
    // The shell's programs, so that the installed device boots to its launcher.
    if (std::string e = InstallShellPrograms(device); !e.empty()) return e;
    if (std::string e = AttachSimulatedBaseband(device, state->baseband); !e.empty()) return e;
    if (!ce::sim::StorageCardInserted(device)) ce::sim::InsertStorageCard(device);
    if (!Wceload_Install(device) || !Deployer_Install(device) || !Tallywise_Install(device) || !Setup_Install(device)) {
      return "cannot install the install tools";
    }
    std::error_code ec;
    fs::copy(state->card, device.FileSystemRoot() / "SDMMC",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy the card: " + ec.message();
    ce::sim::RemoveStorageCard(device);
    state->boxes = std::make_unique<ce::sim::MessageBoxScript>(device, [](const ce::sim::MessageBoxRecord&) {});
    state->boxes->Expect(ce::IDYES, 500);  // "INSTALL NOW?" on a device with a shell
    return {};
  };
  sub.run = [state](Session& session) -> int {
    ce::sim::Device& device = session.Device();
    std::ostream& out = session.Out();
    ce::sim::InsertStorageCard(device);
    out << "card inserted\n";
    bool autorunStarted = false;
    RunOnDevice(device, u"autorun", [&] { autorunStarted = RunCardAutorun(); });
    if (!autorunStarted) out << "the card's autorun started nothing\n";
    int64_t endMs = static_cast<int64_t>(session.Settings().seconds * 1000.0);
    if (session.PowerCutAtMs() >= 0) endMs = std::min(endMs, session.PowerCutAtMs());  // the run stops there
    uint32_t restarts = 0;
    bool shellStarted = false;  // a restart found the shell's entry program: the road is over
    bool shotFailed = false;
    size_t shot = 0;
    bool installerGone = false;  // Deployer ended without a restart
    auto installing = [&] { return autorunStarted && !shellStarted && !installerGone && device.NowMs() < endMs; };
    // Shots are taken on a guest thread at their device times (one asked for during a restart
    // when the device is up again); the run goes on until the last of them.
    auto takeShots = [&](int64_t stepEndMs) {
      for (;;) {
        const int64_t now = device.NowMs();
        if (shot < state->shots.size() && state->shots[shot].atMs <= now) {
          std::string error;
          if (!ce::sim::WritePng(state->shots[shot].file, ce::sim::CaptureScreen(device), &error)) {
            session.Err() << "devsim install: " << error << "\n";
            shotFailed = true;
            return;
          }
          out << now << " ms: shot " << state->shots[shot++].file << "\n";
          continue;
        }
        if (now >= stepEndMs) return;
        int64_t until = stepEndMs;
        if (shot < state->shots.size()) until = std::min(until, state->shots[shot].atMs);
        if (installing()) {
          // Deployer ending without a restart (a refused package, a No) leaves the device to
          // the shell it has: it starts as it would after a restart. A restart asked for holds
          // the clock, so a wait that returns saw none.
          if (InstallerEnded(device)) {
            ce::Sleep(1);
            installerGone = true;
            shellStarted = StartShell();
            if (!shellStarted) ce::NKDbgPrintfW(u"boot: no shell to start\n");
            continue;
          }
          until = std::min(until, now + kInstallerLookMs);
        }
        ce::Sleep(static_cast<ce::DWORD>(std::max<int64_t>(until - now, 1)));
      }
    };
    // The device runs up to the next shot or the end of the run. A restart ends every process,
    // the clock's too, and holds the device's clock from its request until it is counted; the
    // next start then runs at that same device time, so restarts and shots do not depend on
    // how long the host takes.
    while (installing() || shot < state->shots.size()) {
      const uint32_t before = ce::sim::GetRestartRecord(device).count;
      int64_t stepEnd = installing() ? endMs : device.NowMs();
      if (shot < state->shots.size()) stepEnd = std::max(stepEnd, state->shots.back().atMs);
      if (session.PowerCutAtMs() >= 0) stepEnd = std::min(stepEnd, session.PowerCutAtMs());
      const bool whole = RunOnDevice(
          device, u"clock", [&] { takeShots(stepEnd); }, true);
      if (shotFailed) return 2;
      if (session.CutPowerIfDue()) break;
      if (whole) continue;
      if (!ce::sim::WaitForRestart(device, before + 1, kRestartWaitMs)) {
        session.Err() << "devsim install: the device did not start again\n";
        return 2;
      }
      restarts = ce::sim::GetRestartRecord(device).count;
      out << device.NowMs() << " ms: restart " << restarts << "\n";
      // The platform's start: the shell when its entry program is there and no installation is
      // under way, else the card's autorun; when that starts nothing, the shell (a kept one back).
      RunOnDevice(device, u"boot", [&] {
        const bool whole =
            ce::GetFileAttributes(kShellEntry) != ce::INVALID_FILE_ATTRIBUTES && !install::InstallationUnderWay();
        if (whole || !RunCardAutorun()) shellStarted = StartShell();
      });
    }
    if (session.CutPowerIfDue()) {
      // The device is off: nothing of it runs to report, the files are what it left.
      out << "restarts: " << restarts << "\n" << DescribeCut(ce::sim::GetPowerCutRecord(device)) << "\n";
      state->boxes.reset();
      return 0;
    }
    bool shellInPlace = false;
    RunOnDevice(device, u"look",
                [&] { shellInPlace = ce::GetFileAttributes(kShellEntry) != ce::INVALID_FILE_ATTRIBUTES; });
    out << (shellInPlace ? "the shell is in place at the end\n" : "no shell after the run\n");
    size_t installed = 0;
    for (const std::string& line : device.DebugLog()) {
      if (line.rfind("Wceload: installed ", 0) == 0) {
        ++installed;  // counted, not listed
      } else if (line.rfind("Deployer:", 0) == 0 || line.rfind("Wceload:", 0) == 0 || line.rfind("autorun:", 0) == 0 ||
                 line.rfind("boot:", 0) == 0 || line.rfind("Setup:", 0) == 0 || line.rfind("Tallywise:", 0) == 0) {
        out << "  " << line << (line.empty() || line.back() != '\n' ? "\n" : "");
      }
    }
    out << "files installed by the package installer: " << installed << "\n";
    for (const auto& box : state->boxes->Shown()) {
      out << "message box \"" << Utf8(box.text) << "\" answered " << box.answer << "\n";
    }
    out << "restarts: " << restarts << "\n";
    RunOnDevice(device, u"report", [&] {
      VerifyInstalled(out);
      char16_t version[64] = {};
      ProfileGetString(u"version", u"DTV", u"", version, 64, u"\\ShellDisk\\DTV\\version.ini");
      out << "digital-TV version: " << Utf8(version) << "\n";
      char16_t shell[64] = {};
      ProfileGetString(u"Shell", u"Version", u"", shell, 64, u"\\ShellDisk\\Shell\\ZUVovud.ini");
      out << "shell version (the Information applet's): " << Utf8(shell) << "\n";
      out << "NowInstalledCab: " << install::ReadPlatformFlag(install::kNowInstalledCab) << "\n";
    });
    state->boxes.reset();
    return autorunStarted && shellInPlace ? 0 : 1;
  };
  return sub;
}

}  // namespace devsim
