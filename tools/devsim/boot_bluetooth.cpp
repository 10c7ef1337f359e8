/*
 * Puts the simulated Bluetooth module, its phones and the phone programs on a booting device. The
 * two loaders fill a BootBluetooth from host files while the options are read; the install step
 * then hands the faults to the module, installs the programs and attaches it, and the report
 * prints its log after the run. The functions that can fail return an empty string for success and
 * a message otherwise.
 */
#include "tools/devsim/boot_bluetooth.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_shell/lumguilib/lumgui_module.h"
#include "app_shell/popups/callbar/callbar.h"
#include "bluetooth/contacts/contacts.h"
#include "bluetooth/namebook/namebook_module.h"
#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/phonedeck/phonedeck.h"
#include "ce/sim/device.h"
#include "tools/btsim/bt_device.h"
#include "tools/btsim/btsim.h"

namespace devsim {

std::string LoadBootBluetooth(const std::string& scenarioPath, BootBluetooth* out) {
  std::ifstream in(scenarioPath);
  if (!in) return "cannot read " + scenarioPath;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto scenario = btsim::ParseScenario(text.str(), &error);
  if (!scenario) return scenarioPath + ": " + error;
  // Must be set before the scenario is moved into the simulator on the next line.
  scenario->baseFolder = std::filesystem::path(scenarioPath).parent_path().string();
  out->sim = std::make_shared<btsim::BtSim>(std::move(*scenario));
  return {};
}

std::string LoadBootBluetoothFaults(const std::string& path, BootBluetooth* out) {
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto faults = btsim::ParseFaults(text.str(), &error);
  if (!faults) return path + ": " + error;
  out->faults = std::move(*faults);
  return {};
}

std::string InstallBootBluetooth(ce::sim::Device& device, BootBluetooth& bt) {
  // Without a scenario there is nothing to install, which is fine unless a fault script was given:
  // that one has no module to act on.
  if (!bt.sim) return bt.faults.empty() ? std::string() : "--bt-faults needs --bt";
  bt.sim->SetFaults(bt.faults);
  if (!LumGuiLib_Install(device, u"\\ShellDisk\\Shell\\LumGuiLib.dll") || !Phonedeck_Install(device) ||
      !Callbar_Install(device) || !Namebook_Install(device) || !Contacts_Install(device)) {
    return "cannot install the phone programs";
  }
  const auto folder = device.FileSystemRoot() / "ShellDisk" / "Shell" / "BtData";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Settings already on the device are kept, so a root used before boots with its own choice.
  if (!std::filesystem::exists(folder / "BTSettings.dat")) {
    _BT_SETTING_DATA_ settings;
    settings.power = 1;
    const auto bytes = pairlink::EncodeSettings(settings);
    std::ofstream(folder / "BTSettings.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (!btsim::AttachToDevice(device, bt.sim)) return "cannot attach the simulated Bluetooth module";
  return {};
}

void ReportBootBluetooth(const BootBluetooth& bt, std::ostream& out) {
  if (!bt.sim) return;
  out << "Bluetooth module log:\n" << bt.sim->LogText();
}

}  // namespace devsim
