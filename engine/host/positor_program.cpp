/*
 * Installs a program that runs PositorMain on a simulated device and, only if that succeeds,
 * Serialshim.dll in the same folder.
 */
#include "engine/host/positor_program.h"

#include <string>

#include "ce/sim/catalogue.h"
#include "drivers/serialshim/serialshim_module.h"
#include "engine/host/host_main.h"

bool Positor_Install(ce::sim::Device& device, std::u16string_view program_path) {
  // The cut keeps the backslash: "\A\B.exe" gives "\A\". A path without one gives an empty folder.
  const size_t cut = program_path.rfind(u'\\');
  const std::u16string folder(program_path.substr(0, cut == std::u16string_view::npos ? 0 : cut + 1));
  ce::sim::ProgramSpec spec;
  spec.fileName = "Positor.exe";
  spec.main = PositorMain;
  return ce::sim::InstallProgram(device, program_path, std::move(spec)) &&
         Serialshim_Install(device, folder + u"Serialshim.dll");
}
