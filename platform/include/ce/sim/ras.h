// The dial devices a device offers to remote access, and what its phone book holds.
#pragma once

#include <string>
#include <vector>

namespace ce::sim {

class Device;

struct RasDevice {
  std::u16string type;  // "modem"
  std::u16string name;  // "Bluetooth DUN on COM2"
  std::u16string port;  // "COM2:"
};
// Default: one modem, "Bluetooth DUN on COM2" on "COM2:".
void SetRasDevices(Device& device, std::vector<RasDevice> devices);
std::vector<std::u16string> RasEntryNames(Device& device);
// The numbers dialled so far, in order.
std::vector<std::u16string> RasDialledNumbers(Device& device);

}  // namespace ce::sim
