// The power goes at every file operation of the engine files' trip back to the shell folder at a
// suspend: the folder, whose copies outlive the object store, holds each file old or new and
// whole, never a half copy that the next boot would hand to the engine.
#include <fstream>
#include <sstream>

#include "app_shell/warden/tests/shell_test_device.h"
#include "ce/sim/power.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace shelltest {
namespace engine_files_power_cut_test {

namespace fs = std::filesystem;

struct EngineFile {
  const char* name;
  size_t size;
};
constexpr EngineFile kFiles[] = {{"nvqgps.dat", 7752}, {"ORBT000A", 3000}, {"ARC.bin", 5000}, {"ORB.bin", 4000}};

std::string Bytes(const EngineFile& f, char generation) { return std::string(f.size, generation); }

// One power-on: Warden boots (copying the folder's files to the root), the engine's files in the
// root take their new contents, then the launcher asks for a suspend.
std::vector<ce::sim::FileOp> BootAndSuspend(const powercut::RunRequest& r) {
  std::vector<std::shared_ptr<Recording>> recordings;  // outlive the device's programs
  ce::sim::DeviceOptions opt;
  opt.root = r.root;
  opt.clock = ce::sim::ClockMode::Virtual;
  opt.boot_utc_ms = 1719792000000;
  ce::sim::Device device(opt);
  const std::u16string folder = kFolder;
  EXPECT_TRUE(LumApi_Install(device, folder + u"LumApi.dll"));
  EXPECT_TRUE(Airwave_Install(device, folder + u"Airwave.dll"));
  EXPECT_TRUE(Warden_Install(device, folder + u"Warden.exe"));
  EXPECT_TRUE(Igniter_Install(device, folder + u"Igniter.exe"));
  EXPECT_TRUE(Tracewatch_Install(device, folder + u"Tracewatch.exe"));
  for (auto [name, title, beat] : {std::tuple{u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck},
                                   std::tuple{u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter},
                                   std::tuple{u"Positor.exe", u"", ce::WPARAM{0}}}) {
    auto rec = std::make_shared<Recording>();
    rec->heartbeatId = beat;
    const std::u16string n = name;
    EXPECT_TRUE(
        ce::sim::InstallProgram(device, folder + n, RecorderProgram(std::string(n.begin(), n.end()), title, {}, rec)));
    recordings.push_back(rec);
  }
  ce::sim::MessageBoxScript boxes(device, [](const ce::sim::MessageBoxRecord&) {});
  auto host = device.NewProcess(u"host");
  ce::sim::SetProgramPath(*host, folder + u"Host.exe");
  host->Run([&] {
    WriteFileBytes(folder + u"ZUVovud.ini", ModelText());
    r.Apply(device);  // the cuts count from the power-on
    for (const char16_t* name : {u"Igniter.exe", u"Startdeck.exe", u"Warden.exe"}) {
      ce::PROCESS_INFORMATION pi;
      if (ce::CreateProcess((folder + name).c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr,
                            &pi)) {
        ce::CloseHandle(pi.hProcess);
      }
    }
    ce::Sleep(5000);
    for (const EngineFile& f : kFiles) {
      const std::string name = f.name;
      WriteFileBytes(u"\\" + std::u16string(name.begin(), name.end()), Bytes(f, 'n'));
    }
    if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
      ce::PostMessage(warden, shell::WM_AP_DO_SUSPEND, 0, 0);
    }
    ce::Sleep(3000);
  });
  host->Terminate(0);
  return ce::sim::FileOperations(device);
}

TEST(EngineFilesPowerCut, TheShellFolderKeepsEachEngineFileOldOrNewAtEveryCutOfTheSuspendCopy) {
  powercut::Scenario s;
  s.name = "engine files copied back at a suspend";
  s.prepare = [](const fs::path& root) {
    const fs::path shell = root / "fs" / "ShellDisk" / "Shell";
    fs::create_directories(shell);
    for (const EngineFile& f : kFiles) std::ofstream(shell / f.name, std::ios::binary) << Bytes(f, 'o');
  };
  s.run = BootAndSuspend;
  // The suspend's copies: Warden's operations on the shell folder's engine files.
  s.is_save = [](const ce::sim::FileOp& op) {
    if (op.program != "Warden.exe") return false;
    auto inFolder = [](const std::string& p) { return p.rfind("\\ShellDisk\\Shell\\", 0) == 0; };
    return (inFolder(op.target) || (op.target.empty() && inFolder(op.path))) &&
           op.path.find("ZUVovud") == std::string::npos && op.path.find(".wav") == std::string::npos;
  };
  s.check = [](const fs::path& root, std::string* detail) {
    bool anyNew = false, anyLost = false;
    for (const EngineFile& f : kFiles) {
      std::ifstream in(root / "fs" / "ShellDisk" / "Shell" / f.name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const bool isOld = text.str() == Bytes(f, 'o'), isNew = text.str() == Bytes(f, 'n');
      anyNew = anyNew || isNew;
      anyLost = anyLost || (!isOld && !isNew);
      *detail += std::string(*detail == "" ? "" : ", ") + f.name + " " +
                 (isOld   ? "old"
                  : isNew ? "new"
                          : std::to_string(text.str().size()) + " bytes");
    }
    return anyLost ? powercut::Found::Lost : anyNew ? powercut::Found::New : powercut::Found::Old;
  };
  powercut::SweepKeepsOldOrNew(s, 4);  // each of the four files copied
}

}  // namespace engine_files_power_cut_test
}  // namespace shelltest
