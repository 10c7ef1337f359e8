// Putting modules and programs on a device: catalogue entry plus marker file.
#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/loader/loader_state.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// Writes the marker file, creating the folders on the way, on a guest thread so that the device's
// own path rules apply (the caller's, or one of a short-lived helper process).
bool WriteMarker(Device& device, std::u16string_view devicePath, const std::string& name) {
  // Only absolute device paths are accepted.
  if (devicePath.empty() || devicePath.front() != u'\\') return false;
  std::u16string path(devicePath);
  bool ok = false;
  auto write = [&] {
    // The search starts at 1 to pass over the leading backslash. For \Apps\Demo\a.dll it creates
    // \Apps and then \Apps\Demo. Results are ignored because a folder may exist already; a folder
    // that is really missing shows up when CreateFile fails.
    for (size_t slash = path.find(u'\\', 1); slash != std::u16string::npos; slash = path.find(u'\\', slash + 1)) {
      std::u16string folder = path.substr(0, slash);
      ce::CreateDirectory(folder.c_str(), nullptr);
    }
    HANDLE f = ce::CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE || !f) return;
    std::string text = "module " + name + "\n";
    DWORD written = 0;
    // A short write counts as a failure.
    ok = ce::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    ce::CloseHandle(f);
  };
  // A guest thread writes it itself (it cannot wait for another guest thread from the host side).
  if (CurrentGuest() != nullptr) {
    write();
    return ok;
  }
  auto installer = device.NewProcess(u"installer");
  // The result is returned through ok, which the lambda captures by reference, so Run must have
  // finished the write before this function goes on.
  installer->Run(write);
  installer->Terminate(0);
  return ok;
}

// The path must end in the spec's own file name, since LoadLibrary takes the name from the path to
// search the catalogue.
bool NameMatches(std::u16string_view devicePath, const std::string& fileName) {
  return text::EqualNoCase(FileNameOf(devicePath), text::ToUtf16(fileName));
}

}  // namespace

bool InstallModule(Device& device, std::u16string_view devicePath, ModuleSpec spec) {
  if (!NameMatches(devicePath, spec.fileName)) return false;
  // Copied first, because the spec is moved into the catalogue before the marker is written.
  std::string name = spec.fileName;
  {
    // The loader mutex covers only the catalogue change and is released before the guest file
    // calls. The entry alone does not make a module loadable: LoadLibrary also wants the file to
    // exist.
    auto& loader = DeviceExtension<LoaderState>(device);
    std::lock_guard<std::mutex> lock(loader.mu);
    loader.catalogue.AddModule(std::move(spec));
  }
  return WriteMarker(device, devicePath, name);
}

bool InstallProgram(Device& device, std::u16string_view devicePath, ProgramSpec spec) {
  if (!NameMatches(devicePath, spec.fileName)) return false;
  std::string name = spec.fileName;
  {
    auto& loader = DeviceExtension<LoaderState>(device);
    std::lock_guard<std::mutex> lock(loader.mu);
    loader.catalogue.AddProgram(std::move(spec));
  }
  return WriteMarker(device, devicePath, name);
}

// Does for a given process what RegisterProgram does for the calling one.
void SetProgramPath(Process& process, std::u16string_view devicePath) {
  auto& loader = DeviceExtension<LoaderState>(process.GetDevice());
  std::lock_guard<std::mutex> lock(loader.mu);
  ProcessModules& pm = loader.processes[process.Id()];
  pm.programPath = std::u16string(devicePath);
  // The handle is made once, so setting another path later keeps the program's module handle.
  if (!pm.programModule) pm.programModule = HMODULE{process.GetDevice().State().ids.Next()};
}

// Makes a program that does nothing but wait until a named event is set: demo.exe waits for
// demo_quit. A name without a dot is used whole.
ProgramSpec StubProgram(std::string fileName) {
  std::string base = fileName.substr(0, fileName.rfind('.'));
  std::u16string eventName = text::ToUtf16(base + "_quit");
  return ProgramSpec{std::move(fileName), [eventName](HINSTANCE, HINSTANCE, LPWSTR, int) {
                       // The event is manual reset, so setting it once releases every instance
                       // that waits on it.
                       HANDLE quit = ce::CreateEvent(nullptr, TRUE, FALSE, eventName.c_str());
                       if (!quit) return 1;
                       ce::WaitForSingleObject(quit, INFINITE);
                       ce::CloseHandle(quit);
                       return 0;
                     }};
}

}  // namespace ce::sim
