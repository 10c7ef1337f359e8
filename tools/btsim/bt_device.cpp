/*
 * Builds a simulator from scenario and fault texts and wires it to a simulated device.
 * MakeSimulator parses the scenario first, then adds the faults if a file is named. AttachToDevice
 * links radio power and dial-up line state both ways before handing the simulator to the serial
 * port.
 */
#include "tools/btsim/bt_device.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ce/sim/hardware.h"
#include "ce/sim/serial_ports.h"

namespace btsim {

namespace {
// Leaves *out untouched when the file cannot be opened; an empty file reads as empty text and
// succeeds.
bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}
}  // namespace

bool AttachToDevice(ce::sim::Device& device, std::shared_ptr<BtSim> sim) {
  // The callbacks hold the device by reference, so it must outlive their use. They are set before
  // the last line moves sim away.
  sim->SetPowerProbe([&device] { return ce::sim::GetRadioState(device).bluetoothPower; });
  sim->SetDialUpReleaseProbe([&device] { return ce::sim::GetRadioState(device).dunReleaseLine != 0; });
  sim->SetDialUpLineSink([&device](bool up) { ce::sim::SetDialUpLineUp(device, up); });
  return ce::sim::ConfigureSerialPort(device, "COM2", ce::sim::SerialBackend::Peer(std::move(sim)));
}

std::shared_ptr<BtSim> MakeSimulator(const std::string& scenarioFile, const std::string& faultFile,
                                     std::string* error) {
  std::string text = BuiltInScenarioText();
  if (!scenarioFile.empty() && !ReadText(scenarioFile, &text)) {
    *error = "cannot read " + scenarioFile;
    return nullptr;
  }
  auto scenario = ParseScenario(text, error);
  if (!scenario) return nullptr;
  // The built-in text has no folder of its own, so baseFolder is set for a scenario file alone.
  if (!scenarioFile.empty()) scenario->baseFolder = std::filesystem::path(scenarioFile).parent_path().string();
  auto sim = std::make_shared<BtSim>(std::move(*scenario));
  if (!faultFile.empty()) {
    std::string faults;
    if (!ReadText(faultFile, &faults)) {
      *error = "cannot read " + faultFile;
      return nullptr;
    }
    auto parsed = ParseFaults(faults, error);
    if (!parsed) return nullptr;
    sim->SetFaults(std::move(*parsed));
  }
  return sim;
}

}  // namespace btsim
