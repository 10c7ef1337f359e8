// The catalogue of a device: the system's modules (shared libraries) and programs, linked
// into the binary and registered by file name. The file itself lives in the device's file
// system as a small marker, so that a test can take a module away by deleting the file.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ce/loader.h"
#include "ce/types.h"

namespace ce {
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
}  // namespace ce

namespace ce::sim {

class Device;

// DllMain-like entry: (module handle, DLL_PROCESS_ATTACH / DLL_PROCESS_DETACH, nullptr).
// Called in the loading process; FALSE at attach makes LoadLibrary fail.
using ModuleEntry = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);

struct ModuleExport {
  std::string name;
  FARPROC proc = nullptr;
};

// Export table entry for a function: CE_EXPORT(COM_Init) -> {"COM_Init", &COM_Init}.
#define CE_EXPORT(fn) \
  ::ce::sim::ModuleExport { #fn, reinterpret_cast < ::ce::FARPROC>(&fn) }

struct ModuleSpec {
  std::string fileName;  // "Serialshim.dll"
  ModuleEntry entry = nullptr;
  std::vector<ModuleExport> exports;
};

// A program's entry, WinMain-shaped: (instance, previous instance (always null), command
// line, show command). Its result is the process's exit code.
using ProgramMain = std::function<int(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)>;

struct ProgramSpec {
  std::string fileName;  // "Positor.exe"
  ProgramMain main;
};

class Catalogue {
 public:
  // Adding a name again replaces the earlier entry. Names compare case-insensitively.
  void AddModule(ModuleSpec spec);
  void AddProgram(ProgramSpec spec);
  const ModuleSpec* FindModule(std::string_view fileName) const;
  const ProgramSpec* FindProgram(std::string_view fileName) const;
  std::vector<std::string> ModuleNames() const;
  std::vector<std::string> ProgramNames() const;

 private:
  std::deque<ModuleSpec> modules_;  // entries never move: loaded modules point at them
  std::deque<ProgramSpec> programs_;
};

// The device's catalogue. Fill it before the system starts loading.
Catalogue& CatalogueOf(Device& device);

// Registers the module and writes its marker file at `devicePath` ("\Windows\Serialshim.dll");
// the file name of the path must equal spec.fileName. False when the file cannot be written.
bool InstallModule(Device& device, std::u16string_view devicePath, ModuleSpec spec);
bool InstallProgram(Device& device, std::u16string_view devicePath, ProgramSpec spec);

// The program file of a process that was not started by CreateProcess (a test's process):
// relative module names then resolve against its folder.
class Process;
void SetProgramPath(Process& process, std::u16string_view devicePath);

// An outside program the system only starts: it runs until asked to end (its process is
// terminated, or its named event "<name>_quit" is set) and exits with 0.
ProgramSpec StubProgram(std::string fileName);

}  // namespace ce::sim
