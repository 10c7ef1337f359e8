// The power goes at every file operation of the settings' saves: the backup "RegBack.fdf" that
// the applets, the launcher's favourites and the language write through LumBackupRegistry, and
// an applet's INI written through the profile writer. At the next power-on the person finds
// the old settings or the new ones, whole.
#include <gtest/gtest.h>

#include <fstream>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/lumapilib/registry_backup_file.h"
#include "ce/files.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/message_boxes.h"
#include "drivers/airwave/airwave_module.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace lumapi_power_cut_test {

namespace fs = std::filesystem;

constexpr const char16_t* kProgramPath = u"\\ShellDisk\\Shell\\Warden.exe";
constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
constexpr const char16_t* kFavKey = u"Software\\StartdeckFavBtn";
constexpr const char16_t* kLanguageKey = u"ControlPanel\\Language";
constexpr const char16_t* kIni = u"\\ShellDisk\\Shell\\Brightness.ini";

void SetDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, &disposition);
  ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), 4);
  ce::RegCloseKey(key);
}

int64_t GetDword(ce::HKEY root, const char16_t* path, const char16_t* name) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(root, path, 0, ce::KEY_ALL_ACCESS, &key) != 0) return -1;
  uint32_t value = 0;
  ce::DWORD size = 4;
  const bool ok = ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(&value), &size) == 0;
  ce::RegCloseKey(key);
  return ok && size == 4 ? value : -1;
}

// The user's settings of one generation: the volume applet's, two favourites and the language.
void SetSettings(uint32_t generation) {
  for (const char16_t* name : {u"Key", u"Screen", u"Mute"}) SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, name, 0);
  SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"Volume", generation);
  SetDword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_BTN_COUNT", 2);
  SetDword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_1ST_IBTN_ID", 0);
  SetDword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_2ND_IBTN_ID", generation + 2);
  for (const char16_t* name : {u"Text", u"Voice", u"ShellLang"})
    SetDword(ce::HKEY_CURRENT_USER, kLanguageKey, name, generation);
}

// One power-on of a device on `root` with LumApi and a shell program's process; fn runs there.
std::vector<ce::sim::FileOp> OnDevice(const powercut::RunRequest& r, const std::function<void(ce::HMODULE)>& fn) {
  ce::sim::DeviceOptions o;
  o.root = r.root;
  o.clock = ce::sim::ClockMode::Virtual;
  o.boot_utc_ms = 1719792000000;
  ce::sim::Device device(o);
  EXPECT_TRUE(LumApi_Install(device, u"\\Windows\\LumApi.dll"));
  EXPECT_TRUE(Airwave_Install(device, u"\\Windows\\Airwave.dll"));
  EXPECT_TRUE(ce::sim::InstallProgram(device, kProgramPath, ce::sim::StubProgram("Warden.exe")));
  // A program still running after the cut may complain of a file it cannot make; before it, nothing may.
  ce::sim::MessageBoxScript boxes(device, [&device](const ce::sim::MessageBoxRecord& box) {
    if (!ce::sim::PowerIsCut(device)) ADD_FAILURE() << "message box " << std::string(box.text.begin(), box.text.end());
  });
  auto shell = device.NewProcess(u"Warden.exe");
  ce::sim::SetProgramPath(*shell, kProgramPath);
  shell->Run([] {
    ce::CreateDirectory(u"\\ShellDisk", nullptr);
    ce::CreateDirectory(u"\\ShellDisk\\Shell", nullptr);
  });
  r.Apply(device);  // the cuts count from here
  shell->Run([&] { fn(ce::LoadLibrary(u"LumApi.dll")); });
  shell->Terminate(0);
  return ce::sim::FileOperations(device);
}

template <class Fn>
Fn Bind(ce::HMODULE lumapi, const char* name) {
  return reinterpret_cast<Fn>(ce::GetProcAddress(lumapi, name));
}

powercut::Scenario BackupScenario() {
  powercut::Scenario s;
  s.name = "RegBack.fdf (applets, favourites, language)";
  s.prepare = [](const fs::path& root) {
    OnDevice({root, std::nullopt, {}}, [](ce::HMODULE lumapi) {
      SetSettings(1);
      ASSERT_EQ(Bind<decltype(&LumBackupRegistry)>(lumapi, "LumBackupRegistry")(), 1);
    });
  };
  s.run = [](const powercut::RunRequest& r) {
    return OnDevice(r, [](ce::HMODULE lumapi) {
      SetSettings(2);
      Bind<decltype(&LumBackupRegistry)>(lumapi, "LumBackupRegistry")();
    });
  };
  s.is_save = powercut::OnFiles({"RegBack.fdf", "RegBack.fdf.tmp"});
  s.check = [](const fs::path& root, std::string* detail) {
    // The next power-on sets the model's defaults, then restores what the backup holds.
    int64_t volume = -1, favourite = -1, language = -1;
    OnDevice({root, std::nullopt, {}}, [&](ce::HMODULE lumapi) {
      SetSettings(9);  // the model file's defaults, which the backup then overrides
      Bind<decltype(&LumRestoreRegistry)>(lumapi, "LumRestoreRegistry")();
      volume = GetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"Volume");
      // The launcher reads its favourites from the backup itself.
      RegistryBackupRecord record{};
      if (Backup_File_Read(&record)) favourite = record.favourites[1];
      language = GetDword(ce::HKEY_CURRENT_USER, kLanguageKey, u"ShellLang");
    });
    *detail = "volume " + std::to_string(volume) + ", favourite " + std::to_string(favourite) + ", language " +
              std::to_string(language);
    if (volume == 1 && favourite == 3 && language == 1) return powercut::Found::Old;
    if (volume == 2 && favourite == 4 && language == 2) return powercut::Found::New;
    return powercut::Found::Lost;
  };
  return s;
}

std::u16string IniValue(const char16_t* section, const char16_t* key) {
  ce::WCHAR buffer[64] = {};
  ProfileGetString(section, key, u"-", buffer, 64, kIni);
  return buffer;
}

powercut::Scenario IniScenario() {
  powercut::Scenario s;
  s.name = "an applet's INI";
  s.prepare = [](const fs::path& root) {
    const fs::path shell = root / "fs" / "ShellDisk" / "Shell";
    fs::create_directories(shell);
    std::ofstream(shell / "Brightness.ini", std::ios::binary)
        << "[Backlight]\r\nLevel=1\r\n[Timeout]\r\nBattery=30\r\n";
  };
  s.run = [](const powercut::RunRequest& r) {
    return OnDevice(r, [](ce::HMODULE) { ProfileWriteString(u"Backlight", u"Level", u"2", kIni); });
  };
  s.is_save = powercut::OnFiles({"Brightness.ini", "Brightness.ini.tmp"});
  s.check = [](const fs::path& root, std::string* detail) {
    std::u16string level, timeout;
    OnDevice({root, std::nullopt, {}}, [&](ce::HMODULE) {
      level = IniValue(u"Backlight", u"Level");
      timeout = IniValue(u"Timeout", u"Battery");
    });
    *detail =
        "Level " + std::string(level.begin(), level.end()) + ", Battery " + std::string(timeout.begin(), timeout.end());
    if (timeout != u"30") return powercut::Found::Lost;
    return level == u"1" ? powercut::Found::Old : level == u"2" ? powercut::Found::New : powercut::Found::Lost;
  };
  return s;
}

TEST(LumApiPowerCut, TheSettingsBackupIsOldOrNewAtEveryCut) {
  // The new copy made and written, then moved over the old.
  powercut::SweepKeepsOldOrNew(BackupScenario(), 3);
}

TEST(LumApiPowerCut, AnAppletsIniIsOldOrNewAtEveryCut) { powercut::SweepKeepsOldOrNew(IniScenario(), 3); }

}  // namespace lumapi_power_cut_test
