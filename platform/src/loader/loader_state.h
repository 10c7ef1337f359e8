// Per-device state of the loader: each guest process's program and loaded modules.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ce/sim/catalogue.h"
#include "ce/types.h"

namespace ce::sim {

struct DeviceState;

struct LoadedModule {
  HMODULE handle;
  std::u16string path;  // device path of its file
  const ModuleSpec* spec = nullptr;
  int references = 0;
};

struct ProcessModules {
  std::u16string programPath;  // empty: not started from a program file
  HMODULE programModule;
  std::vector<LoadedModule> modules;
};

struct LoaderState {
  explicit LoaderState(DeviceState&) {}
  std::mutex mu;
  Catalogue catalogue;
  std::map<DWORD, ProcessModules> processes;  // by process id
};

// Folder of the calling process's program, with its closing '\' ("\Windows\" when unknown).
std::u16string CallerProgramFolder();

// Device paths to try, in order, for a module or program name given by the calling process.
// Empty for names that can never resolve (empty, "..", a trailing '\').
std::vector<std::u16string> CandidatePaths(std::u16string_view name, std::u16string_view programFolder);

// The file name part of a device path.
std::u16string_view FileNameOf(std::u16string_view path);

// Records the calling process's program (path and instance handle).
HMODULE RegisterProgram(std::u16string_view programPath);

// Sends DLL_PROCESS_DETACH to every module still loaded in the calling process (its end).
void DetachAllModules();

// True when the device path names an existing file (not a folder).
bool DeviceFileExists(std::u16string_view path);

}  // namespace ce::sim
