/*
 * Registers the engine as a launchable program with its port driver in the same folder, and lets a
 * caller read its state or end it. State comes back through the registry value "Status", while the
 * quit request goes out as a sentence on COM9:. Positor_Stop therefore learns the outcome by
 * polling that value, not from a reply on the port.
 */
#include "engine/program/positor_program.h"

#include <string>

#include "ce/sim/catalogue.h"
#include "drivers/serialshim/serialshim_module.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "engine/program/host_main.h"
#include "engine/sentences/host_sentence.h"

bool Positor_Install(ce::sim::Device& device, std::u16string_view program_path) {
  const size_t cut = program_path.rfind(u'\\');
  const std::u16string folder(program_path.substr(0, cut == std::u16string_view::npos ? 0 : cut + 1));
  ce::sim::ProgramSpec spec;
  spec.fileName = "Positor.exe";
  spec.main = PositorMain;
  return ce::sim::InstallProgram(device, program_path, std::move(spec)) &&
         Serialshim_Install(device, folder + u"Serialshim.dll");
}

unsigned Positor_Read_Status() {
  ce::HKEY key = nullptr;
  ce::DWORD value = 0xFFFFFFFFu, size = sizeof value, type = 0;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", 0, ce::KEY_READ, &key) == ce::ERROR_SUCCESS) {
    ce::RegQueryValueEx(key, u"Status", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
    ce::RegCloseKey(key);
  }
  return value;
}

bool Positor_Stop(unsigned timeout_ms) {
  // No request is sent unless the engine reports running: an engine already stopped counts as
  // success, another status as failure.
  if (Positor_Read_Status() != kStatusRunning) return Positor_Read_Status() == kStatusStopped;
  ce::HANDLE port =
      ce::CreateFile(u"COM9:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (port == ce::INVALID_HANDLE_VALUE) return false;
  // Opening the port hands the engine a wake request of its own; the quit request follows once
  // the engine has taken it (a sleeping baseband wakes with a restart first).
  ce::Sleep(6000);
  const std::string quit = Host_Frame_Sentence("PNVQ999");
  ce::DWORD written = 0;
  ce::WriteFile(port, quit.data(), static_cast<ce::DWORD>(quit.size()), &written, nullptr);
  // timeout_ms covers this loop alone; the 6 s sleep above comes on top of it.
  for (unsigned waited = 0; waited < timeout_ms && Positor_Read_Status() != kStatusStopped; waited += 100)
    ce::Sleep(100);
  ce::CloseHandle(port);
  return Positor_Read_Status() == kStatusStopped;
}
