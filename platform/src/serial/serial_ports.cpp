/*
 * Keeps each device's native serial ports in a table by name and connects it to configuration,
 * opening, restart and shutdown. Table operations take the table's mutex just long enough to look
 * up, swap or copy entries; calls into a port are made after it is released, with a shared_ptr
 * keeping the port alive. A port taken out of the table is then shut down, which ends its waits
 * and makes its remaining handles fail.
 */
#include "platform/src/serial/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/src/common/device_extension.h"
#include "platform/src/devices/stream_names.h"

namespace ce::serial {

struct SerialPortTable {
  explicit SerialPortTable(ce::sim::DeviceState&) {}
  std::mutex mu;
  std::map<std::string, std::shared_ptr<SerialPort>> ports;
};

std::shared_ptr<ce::sim::IoObject> OpenNativePort(ce::sim::DeviceState& device, const std::string& name,
                                                  DWORD desiredAccess, DWORD* error) {
  auto& table = ce::sim::DeviceExtension<SerialPortTable>(device);
  std::shared_ptr<SerialPort> port;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    auto it = table.ports.find(name);
    if (it == table.ports.end()) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    port = it->second;
  }
  // The port may be replaced or removed between the lookup and this call. It is then already shut
  // down, or soon will be, and once it is, Open reports ERROR_FILE_NOT_FOUND.
  return port->Open(desiredAccess, error);
}

void ShutdownNativePorts(ce::sim::DeviceState& device) {
  auto& table = ce::sim::DeviceExtension<SerialPortTable>(device);
  std::map<std::string, std::shared_ptr<SerialPort>> ports;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    // Emptying the table first means no later open can find a port that is being shut down.
    ports.swap(table.ports);
  }
  for (auto& [name, port] : ports) port->Shutdown();
}

void RestartNativePorts(ce::sim::DeviceState& device) {
  auto& table = ce::sim::DeviceExtension<SerialPortTable>(device);
  std::vector<std::shared_ptr<SerialPort>> ports;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    for (auto& [name, port] : table.ports) ports.push_back(port);
  }
  for (auto& port : ports) port->DeviceRestarted();
}

}  // namespace ce::serial

namespace ce::sim {

// The name and backend are checked before anything changes, so a false return leaves an existing
// port of that name as it was.
bool ConfigureSerialPort(Device& device, std::string_view portName, SerialBackend backend) {
  std::optional<StreamName> name = ParseStreamName(portName);
  if (!name) return false;
  if (backend.kind == SerialBackend::Kind::Peer && !backend.peer) return false;
  if (backend.kind == SerialBackend::Kind::Tty && backend.ttyPath.empty()) return false;
  InstallStreamOpener(device.State());
  auto& table = DeviceExtension<ce::serial::SerialPortTable>(device);
  auto port = std::make_shared<ce::serial::SerialPort>(device.State(), name->Key(), std::move(backend));
  std::shared_ptr<ce::serial::SerialPort> old;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    // For a new name, operator[] creates a null entry, so old is null and there is nothing to shut
    // down. Otherwise new opens reach the new port from here on.
    old = std::exchange(table.ports[name->Key()], port);
  }
  if (old) old->Shutdown();
  return true;
}

void RemoveSerialPort(Device& device, std::string_view portName) {
  std::optional<StreamName> name = ParseStreamName(portName);
  if (!name) return;
  auto& table = DeviceExtension<ce::serial::SerialPortTable>(device);
  std::shared_ptr<ce::serial::SerialPort> old;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    auto it = table.ports.find(name->Key());
    if (it == table.ports.end()) return;
    old = std::move(it->second);
    table.ports.erase(it);
  }
  old->Shutdown();
}

std::vector<std::string> ConfiguredSerialPorts(Device& device) {
  auto& table = DeviceExtension<ce::serial::SerialPortTable>(device);
  std::lock_guard<std::mutex> lock(table.mu);
  std::vector<std::string> names;
  // Map order is text order, so COM10 comes before COM2.
  for (const auto& [name, port] : table.ports) names.push_back(name);
  return names;
}

// "COM1=tty:/dev/ttyS0" splits at the first '=' into COM1 and "tty:/dev/ttyS0", and gives the path
// /dev/ttyS0. Later '=' signs stay in the path, and "tty:" with nothing after it is refused. The
// tty itself is not opened here.
std::optional<SerialPortSpec> ParseSerialPortSpec(std::string_view text, std::string& error) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = "expected PORT=tty:PATH, got \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  std::string_view port = text.substr(0, eq);
  std::string_view what = text.substr(eq + 1);
  std::optional<StreamName> name = ParseStreamName(port);
  if (!name) {
    error = "bad port name \"" + std::string(port) + "\" (expected letters and a number, such as COM1)";
    return std::nullopt;
  }
  constexpr std::string_view kTty = "tty:";
  if (what.substr(0, kTty.size()) != kTty || what.size() == kTty.size()) {
    error = "bad backend \"" + std::string(what) + "\" for " + name->Key() + " (expected tty:PATH)";
    return std::nullopt;
  }
  return SerialPortSpec{name->Key(), SerialBackend::Tty(std::string(what.substr(kTty.size())))};
}

}  // namespace ce::sim
