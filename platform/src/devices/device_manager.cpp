// The device manager: stream drivers activated from the registry, their names, and the
// handles applications open on them. Driver entries run in the device manager's own guest
// process ("device.exe"), which loads each driver as its own module instance.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/hardware.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/common/guest_context.h"
#include "platform/src/devices/stream_names.h"
#include "platform/src/hardware/builtin_devices.h"
#include "platform/src/loader/loader_state.h"
#include "platform/src/registry/registry.h"
#include "platform/src/serial/serial_ports.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

constexpr DWORD kErrorDevNotExist = 55;

// Entry points found in a driver's module. A null pointer means that the module does not export
// the entry; activation insists on init alone, so users of the others test them first.
struct StreamEntries {
  StreamInitFn init = nullptr;
  StreamDeinitFn deinit = nullptr;
  StreamOpenFn open = nullptr;
  StreamCloseFn close = nullptr;
  StreamReadFn read = nullptr;
  StreamWriteFn write = nullptr;
  StreamSeekFn seek = nullptr;
  StreamIOControlFn ioControl = nullptr;
  StreamPowerFn powerUp = nullptr;
  StreamPowerFn powerDown = nullptr;
};

// One activated driver instance.
class ActiveDevice final : public KernelObject {
 public:
  StreamName name;
  std::u16string registryPath;
  std::u16string activeKey;  // "Drivers\Active\NN"
  HMODULE module;            // loaded in the device manager's process
  StreamEntries entries;
  // Value returned by the driver's init, never 0 for a device in byName. It is handed back to the
  // open, deinit and power entries.
  DWORD deviceContext = 0;
  std::mutex mu;
  bool active = true;  // under mu
};

// mu guards the process pointer, the name table and the counter. Where a device's own mu is needed
// as well, as in ForgetDevicesAtRestart, this one is taken first.
struct DeviceManagerState {
  explicit DeviceManagerState(DeviceState&) {}
  std::mutex mu;
  std::shared_ptr<Process> process;  // "device.exe"
  // Keyed by StreamName::Key(), which carries no trailing colon.
  std::map<std::string, std::shared_ptr<ActiveDevice>> byName;
  // Number for the next activation. It advances even when the driver's init fails, so the active
  // keys can have gaps.
  DWORD nextActive = 1;
};

// Creates the process on first use. It locks dm.mu, a non-recursive mutex, so it must not be
// called with that lock held. The reference stays good until ForgetDevicesAtRestart drops the
// process.
Process& ManagerProcess(DeviceState& device) {
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  std::lock_guard<std::mutex> lock(dm.mu);
  if (!dm.process) {
    dm.process = device.facade->NewProcess(u"device.exe");
    SetProgramPath(*dm.process, u"\\Windows\\device.exe");
  }
  return *dm.process;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A handle an application holds on an opened stream device.
class StreamHandle final : public IoObject {
 public:
  // Shares ownership of the device, so the entry table and the active flag can still be examined
  // after the device has been deactivated and removed from the table.
  StreamHandle(std::shared_ptr<ActiveDevice> device, DWORD openContext, DeviceState& state)
      : device_(std::move(device)), openContext_(openContext), state_(state) {}

  // Runs the driver's read entry in the manager's process and waits for it. A missing entry is
  // reported ahead of a deactivated device, so a driver without one gives ERROR_INVALID_FUNCTION
  // in both states.
  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (!device_->entries.read) return Fail(ERROR_INVALID_FUNCTION);
    if (!Live()) return Fail(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    RunInProcess(ManagerProcess(state_), [&] { n = device_->entries.read(openContext_, buffer, toRead); });
    // The all-ones count is the driver's failure return. No error code is set here; that is left
    // to the driver.
    if (n == 0xFFFFFFFFu) return FALSE;
    // Caps the driver's count at the request: a return of 600 for a 512-byte read is reported as
    // 512.
    if (read) *read = std::min(n, toRead);
    return TRUE;
  }
  BOOL Write(const void* data, DWORD toWrite, DWORD* written) override {
    if (written) *written = 0;
    if (!device_->entries.write) return Fail(ERROR_INVALID_FUNCTION);
    if (!Live()) return Fail(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    RunInProcess(ManagerProcess(state_), [&] { n = device_->entries.write(openContext_, data, toWrite); });
    if (n == 0xFFFFFFFFu) return FALSE;
    if (written) *written = std::min(n, toWrite);
    return TRUE;
  }
  BOOL IoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (!device_->entries.ioControl) return Fail(ERROR_INVALID_FUNCTION);
    if (!Live()) return Fail(ERROR_INVALID_HANDLE);
    BOOL ok = FALSE;
    DWORD actual = 0;
    RunInProcess(ManagerProcess(state_), [&] {
      ok = device_->entries.ioControl(openContext_, code, static_cast<BYTE*>(in), inSize, static_cast<BYTE*>(out),
                                      outSize, &actual);
    });
    // Passed on even when the driver returns FALSE, unlike the counts of Read and Write, which
    // stay 0 on failure.
    if (returned) *returned = actual;
    return ok;
  }
  // The driver entry takes a 32-bit distance, so the high part of the position is ignored. Its
  // result is returned unchanged.
  DWORD Seek(LONG distance, LONG*, DWORD moveMethod) override {
    if (!device_->entries.seek) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return INVALID_SET_FILE_POINTER;
    }
    if (!Live()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_SET_FILE_POINTER;
    }
    DWORD r = 0;
    RunInProcess(ManagerProcess(state_), [&] { r = device_->entries.seek(openContext_, distance, moveMethod); });
    return r;
  }
  // The entry table has no flush, so there is nothing to forward and the call succeeds.
  BOOL Flush() override { return TRUE; }
  // Skipped after deactivation, because the module holding the close entry has been freed by then.
  void OnLastHandleClosed() override {
    if (!device_->entries.close || !Live()) return;
    RunInProcess(ManagerProcess(state_), [&] { device_->entries.close(openContext_); });
  }

 private:
  bool Live() {
    std::lock_guard<std::mutex> lock(device_->mu);
    return device_->active;
  }
  std::shared_ptr<ActiveDevice> device_;
  DWORD openContext_;
  DeviceState& state_;
};

// Resolves a name in the order activated driver, built-in device, native port, so an activated
// driver hides a built-in device of the same name. A null result comes with a code in error on the
// paths handled here.
std::shared_ptr<IoObject> OpenStream(DeviceState& device, std::u16string_view name, DWORD access, DWORD share,
                                     DWORD* error) {
  std::optional<StreamName> parsed = ParseStreamName(name);
  if (!parsed) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::shared_ptr<ActiveDevice> active;
  {
    // The lock covers the lookup alone: ManagerProcess takes it again below, and the shared
    // pointer keeps the device object alive meanwhile.
    auto& dm = DeviceExtension<DeviceManagerState>(device);
    std::lock_guard<std::mutex> lock(dm.mu);
    auto it = dm.byName.find(parsed->Key());
    if (it != dm.byName.end()) active = it->second;
  }
  if (!active) {
    if (auto builtin = OpenBuiltinDevice(device, parsed->Key())) return builtin;
    return serial::OpenNativePort(device, parsed->Key(), access, error);
  }
  if (!active->entries.open) {
    *error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  DWORD openContext = 0;
  RunInProcess(ManagerProcess(device),
               [&] { openContext = active->entries.open(active->deviceContext, access, share); });
  // A zero context is the driver's way of refusing the open.
  if (openContext == 0) {
    *error = kErrorDevNotExist;
    return nullptr;
  }
  return std::make_shared<StreamHandle>(active, openContext, device);
}

// Asks for the size first, then for the data. A missing value or one of another type returns false
// and leaves out untouched.
bool ReadString(HKEY key, const char16_t* value, std::u16string& out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // One extra character guarantees a terminator even if the stored text has none: 10 bytes give
  // room for 6 characters. The resize below then cuts at the first zero.
  std::u16string buffer(size / 2 + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * 2);
  if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS) {
    return false;
  }
  buffer.resize(text::WideLength(buffer.c_str()));
  out = buffer;
  return true;
}

bool ReadDword(HKEY key, const char16_t* value, DWORD& out) {
  DWORD type = 0;
  DWORD size = sizeof(DWORD);
  DWORD v = 0;
  if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return false;
  }
  out = v;
  return true;
}

// Builds the export name from prefix and entry, such as COM_Read. The prefix comes from
// ParseStreamName in upper case, so a registry value of "com" also looks for COM_ exports.
template <class Fn>
Fn Bind(HMODULE module, const std::string& prefix, const char* entry) {
  return reinterpret_cast<Fn>(ce::GetProcAddress(module, (prefix + "_" + entry).c_str()));
}

}  // namespace

// Accepts three prefix characters and an index from 0 to 255, with an optional trailing colon.
// "com1:" gives COM and 1; "COM" has no index, "COM01" has a leading zero and "COM256" is out of
// range, so all three are rejected.
std::optional<StreamName> ParseStreamName(std::string_view text) {
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  // Leaves one to three digits after the prefix, so index cannot exceed 999 and the sum below
  // cannot overflow.
  if (text.size() < 4 || text.size() > 6) return std::nullopt;
  StreamName name;
  for (size_t i = 0; i < 3; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (i == 0 ? !std::isalpha(c) : !std::isalnum(c)) return std::nullopt;  // "COM", "I2C"
    name.prefix.push_back(static_cast<char>(std::toupper(c)));
  }
  std::string_view digits = text.substr(3);
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  uint32_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<uint32_t>(c - '0');
  }
  if (index > 255) return std::nullopt;
  name.index = index;
  return name;
}

// Non-ASCII text is turned away before the conversion, so one character stays one byte and the
// length check in the other overload counts characters.
std::optional<StreamName> ParseStreamName(std::u16string_view text) {
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
  }
  return ParseStreamName(std::string_view(text::ToUtf8(text)));
}

// The opener keeps a reference to device, which must outlive it.
void InstallStreamOpener(DeviceState& device) {
  device.facade->SetStreamOpener([&device](std::u16string_view name, DWORD access, DWORD share, DWORD* error) {
    return OpenStream(device, name, access, share, error);
  });
}

// Copies the list under the lock and calls the drivers after releasing it, since ManagerProcess
// needs the same mutex. Drivers run one after another in name order; those without the entry are
// skipped.
void SimulatePowerDown(Device& device) {
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  std::vector<std::shared_ptr<ActiveDevice>> devices;
  {
    std::lock_guard<std::mutex> lock(dm.mu);
    for (auto& [name, d] : dm.byName) devices.push_back(d);
  }
  for (auto& d : devices) {
    if (d->entries.powerDown)
      RunInProcess(ManagerProcess(device.State()), [&] { d->entries.powerDown(d->deviceContext); });
  }
}

// Visits the drivers in the same name order as power-down, not in reverse.
void SimulatePowerUp(Device& device) {
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  std::vector<std::shared_ptr<ActiveDevice>> devices;
  {
    std::lock_guard<std::mutex> lock(dm.mu);
    for (auto& [name, d] : dm.byName) devices.push_back(d);
  }
  for (auto& d : devices) {
    if (d->entries.powerUp) RunInProcess(ManagerProcess(device.State()), [&] { d->entries.powerUp(d->deviceContext); });
  }
}

// Drops the devices without calling any driver entry. Clearing the flag makes stream handles that
// are still held fail with ERROR_INVALID_HANDLE. The next activation starts a new manager process
// and counts from 1 again.
void ForgetDevicesAtRestart(DeviceState& device) {
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  std::lock_guard<std::mutex> lock(dm.mu);
  for (auto& [name, d] : dm.byName) {
    {
      std::lock_guard<std::mutex> deviceLock(d->mu);
      d->active = false;
    }
    device.registry->DeleteKey(HKEY_LOCAL_MACHINE, d->activeKey);
  }
  dm.byName.clear();
  dm.process.reset();
  dm.nextActive = 1;
}

std::vector<std::string> ActiveDeviceNames(Device& device) {
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  std::lock_guard<std::mutex> lock(dm.mu);
  std::vector<std::string> names;
  for (auto& [name, d] : dm.byName) names.push_back(name + ":");
  return names;
}

}  // namespace ce::sim

namespace ce {

// Reads the driver's settings from its registry key, picks a stream name, loads the module in the
// manager's process and calls init; the device enters the table only after init succeeds. The
// returned handle stands for the activation and is meant for DeactivateDevice; streams are opened
// by name. A null return leaves the reason in the last error.
HANDLE ActivateDeviceEx(LPCWSTR registryPath, const REGINI* values, DWORD valueCount, LPVOID) {
  using namespace ce::sim;
  if (registryPath == nullptr || (values == nullptr && valueCount > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadState& self = Guest();
  DeviceState& device = *self.device;
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, registryPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Written before the settings are read back, so the caller can supply Dll, Prefix or Index this
  // way. The values stay in the key even if activation fails later.
  for (DWORD i = 0; i < valueCount; ++i) {
    RegSetValueEx(key, values[i].lpszVal, 0, values[i].dwType, values[i].pData, values[i].dwLen);
  }
  std::u16string dll;
  std::u16string prefix;
  DWORD index = 0;
  bool haveIndex = ReadDword(key, u"Index", index);
  bool haveDll = ReadString(key, u"Dll", dll);
  bool havePrefix = ReadString(key, u"Prefix", prefix);
  // Closed ahead of the checks, so the early returns below leave no key open.
  RegCloseKey(key);
  if (!haveDll) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::optional<StreamName> name;
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  {
    std::lock_guard<std::mutex> lock(dm.mu);
    if (havePrefix && haveIndex) {
      name = ParseStreamName(prefix + text::ToUtf16(std::to_string(index)));
    } else if (havePrefix) {
      // Without an index the first free one from 1 to 9 is taken: with COM1 and COM2 active the
      // result is COM3. If all nine are in use, or the prefix is malformed, name stays empty and
      // the call fails with ERROR_INVALID_PARAMETER.
      for (uint32_t i = 1; i <= 9 && !name; ++i) {
        auto n = ParseStreamName(prefix + text::ToUtf16(std::to_string(i)));
        if (n && dm.byName.count(n->Key()) == 0) name = n;
      }
    }
    if (!name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (dm.byName.count(name->Key()) != 0) {
      SetLastError(ERROR_DEVICE_IN_USE);
      return nullptr;
    }
  }

  // A relative driver name is the activating program's: resolve it in the caller's folder.
  std::vector<std::u16string> paths = CandidatePaths(dll, CallerProgramFolder());
  InstallStreamOpener(device);
  Process& manager = ManagerProcess(device);
  auto active = std::make_shared<ActiveDevice>();
  active->name = *name;
  active->registryPath = registryPath;
  // Stays in force when none of the paths loads; a missing init entry or a failing init replaces
  // it.
  DWORD error = ERROR_MOD_NOT_FOUND;
  // The load must happen in the manager's process, because the module belongs to the process that
  // loads it and later calls run there. The first path that loads wins.
  RunInProcess(manager, [&] {
    for (const auto& path : paths) {
      active->module = ce::LoadLibrary(path.c_str());
      if (active->module) break;
    }
    if (!active->module) return;
    const std::string p = name->prefix;
    StreamEntries& e = active->entries;
    e.init = Bind<StreamInitFn>(active->module, p, "Init");
    e.deinit = Bind<StreamDeinitFn>(active->module, p, "Deinit");
    e.open = Bind<StreamOpenFn>(active->module, p, "Open");
    e.close = Bind<StreamCloseFn>(active->module, p, "Close");
    e.read = Bind<StreamReadFn>(active->module, p, "Read");
    e.write = Bind<StreamWriteFn>(active->module, p, "Write");
    e.seek = Bind<StreamSeekFn>(active->module, p, "Seek");
    e.ioControl = Bind<StreamIOControlFn>(active->module, p, "IOControl");
    e.powerUp = Bind<StreamPowerFn>(active->module, p, "PowerUp");
    e.powerDown = Bind<StreamPowerFn>(active->module, p, "PowerDown");
    if (!e.init) {
      error = ERROR_PROC_NOT_FOUND;
    } else {
      DWORD number = 0;
      {
        // Held for the counter only. Init runs unlocked, since a driver that opens another stream
        // from there would need dm.mu again.
        std::lock_guard<std::mutex> lock(dm.mu);
        number = dm.nextActive++;
      }
      // Two digits at least ("Drivers\Active\03"); formatted, not concatenated, which GCC 12 at
      // -O3 flags falsely under -Wrestrict.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%02u", static_cast<unsigned>(number));
      active->activeKey = u"Drivers\\Active\\" + text::ToUtf16(digits);
      active->deviceContext = e.init(number);
      if (active->deviceContext != 0) return;
      error = ERROR_NOT_READY;
    }
    // Reached when init is missing or returned 0. The null module is what tells the code after
    // RunInProcess that activation failed.
    ce::FreeLibrary(active->module);
    active->module = nullptr;
  });
  if (!active->module) {
    SetLastError(error);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(dm.mu);
    // From here on OpenStream can find the device by name.
    dm.byName[name->Key()] = active;
  }
  HKEY activeKey;
  // Records the device under its active key. A failure here is ignored and the device stays
  // usable.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, active->activeKey.c_str(), 0, nullptr, 0, 0, nullptr, &activeKey, nullptr) ==
      ERROR_SUCCESS) {
    std::u16string keyText = registryPath;
    std::u16string nameText = text::ToUtf16(name->Key() + ":");
    RegSetValueEx(activeKey, u"Key", 0, REG_SZ, reinterpret_cast<const BYTE*>(keyText.c_str()),
                  static_cast<DWORD>((keyText.size() + 1) * 2));
    // Registry sizes are in bytes and include the terminator: "COM1:" has 5 characters and is
    // stored as 12 bytes.
    RegSetValueEx(activeKey, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(nameText.c_str()),
                  static_cast<DWORD>((nameText.size() + 1) * 2));
    RegCloseKey(activeKey);
  }
  return NewHandle(active);
}

HANDLE ActivateDevice(LPCWSTR registryPath, DWORD) { return ActivateDeviceEx(registryPath, nullptr, 0, nullptr); }

// Takes the device out of use step by step: flag, name table, driver, registry key, handle. It
// closes the handle itself on success, so the caller must not close it again.
BOOL DeactivateDevice(HANDLE handle) {
  using namespace ce::sim;
  auto active = LookupHandleAs<ActiveDevice>(handle);
  if (!active) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DeviceState& device = *Guest().device;
  auto& dm = DeviceExtension<DeviceManagerState>(device);
  {
    std::lock_guard<std::mutex> lock(active->mu);
    // Catches a repeated call through another handle to the same device, and devices dropped by
    // ForgetDevicesAtRestart.
    if (!active->active) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Cleared before the module is freed, so stream handles used from now on fail their Live check
    // instead of calling into it.
    active->active = false;
  }
  {
    std::lock_guard<std::mutex> lock(dm.mu);
    auto it = dm.byName.find(active->name.Key());
    // The comparison protects a different device that may be registered under the same name.
    if (it != dm.byName.end() && it->second == active) dm.byName.erase(it);
  }
  RunInProcess(ManagerProcess(device), [&] {
    // Deinit is code inside the module, so it has to run before the module is freed, and both
    // belong in the manager's process, where it was loaded.
    if (active->entries.deinit) active->entries.deinit(active->deviceContext);
    ce::FreeLibrary(active->module);
  });
  RegDeleteKey(HKEY_LOCAL_MACHINE, active->activeKey.c_str());
  CloseHandle(handle);
  return TRUE;
}

}  // namespace ce
