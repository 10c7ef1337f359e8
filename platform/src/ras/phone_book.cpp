// Remote access: phone book, dial devices, and connections that borrow a serial port.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <cstring>
#include <map>
#include <mutex>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/ras.h"
#include "ce/ras_entry.h"
#include "ce/serial.h"
#include "ce/sim/ras.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/ras/modem_dialogue.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// One phone book entry. Both blocks are kept as the raw bytes the caller stored and are read as
// structs only when dialling; dialParams counts only once hasDialParams is set.
struct StoredEntry {
  std::vector<uint8_t> entry;
  std::vector<uint8_t> deviceConfig;
  RASDIALPARAMS dialParams{};
  bool hasDialParams = false;
};

// One dialled link. The handle table and the two threads share ownership, while the phone book
// holds only a weak reference. The port must be closed once: by DialThread when an asynchronous
// dial fails, by RasDial when a blocking one fails, otherwise by RasHangUp.
class RasConnection final : public KernelObject {
 public:
  std::u16string entryName;
  RasDevice device;
  HANDLE port;            // the borrowed serial port, in the dialling process
  bool connected = true;  // until the hang-up; under the phone book's lock
  // Set by the watcher and not cleared again. It changes only the reported state: the port stays
  // taken until RasHangUp.
  std::atomic<bool> carrierLost{false};
  std::atomic<bool> stopWatch{false};
  HANDLE watcher{};  // reads the port during the data phase and notes a lost carrier
  // An asynchronous dial: its thread, the stop asked by a hang-up, the error it ended with.
  HANDLE dialThread{};
  std::atomic<bool> dialling{false};
  std::atomic<bool> stopDial{false};
  std::atomic<DWORD> dialError{0};
  // Keeps a repeated hang-up of a failed asynchronous dial from closing the connection handle
  // twice.
  bool handleClosed = false;  // under the phone book's lock
  // The caller's event, signalled but not closed here. It is null for a blocking dial, which is
  // how RasHangUp tells the two kinds apart.
  HANDLE doneEvent{};
  std::u16string number, modifier;
  DWORD setupSeconds = 120;
};

// The data phase: what the modem sends is read (the link's data lies outside the system) and a
// "NO CARRIER" marks the connection as dropped.
DWORD CarrierWatch(void* arg) {
  // The thread owns this heap-allocated reference, so the connection outlives the thread's last
  // use of it and the reference is freed on every way out.
  std::unique_ptr<std::shared_ptr<RasConnection>> hold(static_cast<std::shared_ptr<RasConnection>*>(arg));
  RasConnection& conn = **hold;
  std::string tail;
  // The flag is seen only between reads. The 200 ms read timeout set by the modem dialogue keeps a
  // silent line from delaying the stop for long.
  while (!conn.stopWatch) {
    char buf[64];
    DWORD got = 0;
    if (!ReadFile(conn.port, buf, sizeof buf, &got, nullptr)) {
      // A read that fails at once would otherwise make this loop spin.
      Sleep(100);
      continue;
    }
    tail.append(buf, got);
    if (tail.find("NO CARRIER") != std::string::npos) conn.carrierLost = true;
    // Keeping the last 16 characters lets a message split over two reads be found: "NO CA" stays
    // in tail and the next read adds "RRIER". The text has 10 characters, so 9 would be the least
    // that works.
    if (tail.size() > 16) tail.erase(0, tail.size() - 16);
  }
  return 0;
}

struct PhoneBook;
PhoneBook& Book();

struct PhoneBook {
  explicit PhoneBook(DeviceState&) {}
  // Guards the fields below, and also the connected and handleClosed flags of the connections.
  std::mutex mu;
  std::map<std::u16string, StoredEntry> entries;
  std::vector<RasDevice> devices{{u"modem", u"Bluetooth DUN on COM2", u"COM2:"}};
  // Weak, so that being listed does not keep a connection alive. Expired items are dropped when
  // RasDial adds a new one.
  std::vector<std::weak_ptr<RasConnection>> connections;
  std::vector<std::u16string> dialled;
};

// Finds the book through the calling guest thread's device, so it is for guest threads. The
// host-side functions below take the Device instead.
PhoneBook& Book() { return DeviceExtension<PhoneBook>(*Guest().device); }

// The modem dialogue of an asynchronous dial; the port is given back when it fails.
DWORD DialThread(void* arg) {
  std::unique_ptr<std::shared_ptr<RasConnection>> hold(static_cast<std::shared_ptr<RasConnection>*>(arg));
  const std::shared_ptr<RasConnection>& conn = *hold;
  const DWORD e = RunModemDialogue(conn->port, conn->modifier, conn->number, conn->setupSeconds, &conn->stopDial);
  if (e == ERROR_SUCCESS) {
    // The watcher starts only after the dialogue, as both read the same port and would take each
    // other's bytes. RasHangUp joins this thread before it looks at watcher, so it sees the handle
    // stored here.
    conn->watcher = CreateThread(nullptr, 0, &CarrierWatch, new std::shared_ptr<RasConnection>(conn), 0, nullptr);
    PhoneBook& book = Book();
    std::lock_guard lock(book.mu);
    book.dialled.push_back(conn->number);
  } else {
    {
      PhoneBook& book = Book();
      std::lock_guard lock(book.mu);
      // This tells RasHangUp that the port is no longer its to close.
      conn->connected = false;
    }
    // Stored before dialling is cleared, so that a status query which finds the dial over also
    // finds its error.
    conn->dialError = e;
    EscapeCommFunction(conn->port, CLRDTR);
    CloseHandle(conn->port);
  }
  conn->dialling = false;
  // Signalled last: a waiter that wakes up finds dialling false and, after a failure, the port
  // already given back.
  SetEvent(conn->doneEvent);
  return 0;
}

bool ValidName(LPCWSTR name) {
  if (name == nullptr) return false;
  const size_t n = std::u16string_view(name).size();
  // The limit of 20 leaves room for the terminator in the 21-character name fields that the entry
  // is later copied to.
  return n > 0 && n <= 20;
}

void CopyText(WCHAR* out, size_t capacity, std::u16string_view text) {
  // Longer text is cut to leave room for the terminator: a capacity of 21 keeps at most 20
  // characters. A capacity of 0 would wrap around here, so callers must pass at least 1.
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// The capacity bounds the scan, so a field filled to its end without a terminator is taken whole
// and nothing after it is read.
std::u16string Text(const WCHAR* field, size_t capacity) {
  size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return std::u16string(field, n);
}

// The device whose name the entry block holds (UTF-16, little-endian).
const RasDevice* DeviceOfEntry(const PhoneBook& book, const std::vector<uint8_t>& entry) {
  // The name is looked for anywhere in the block, not at a field's offset. With names that contain
  // one another, the first device in list order wins.
  for (const auto& d : book.devices) {
    std::vector<uint8_t> needle;
    for (char16_t c : d.name) {
      needle.push_back(static_cast<uint8_t>(c & 0xFF));
      needle.push_back(static_cast<uint8_t>(c >> 8));
    }
    // Steps of two bytes keep the comparison on whole UTF-16 units: "A" is 41 00 and can match
    // only at an even offset. A block shorter than the name gives no pass at all.
    for (size_t at = 0; at + needle.size() <= entry.size(); at += 2) {
      if (std::equal(needle.begin(), needle.end(), entry.begin() + static_cast<ptrdiff_t>(at))) return &d;
    }
  }
  return nullptr;
}

}  // namespace

void SetRasDevices(Device& device, std::vector<RasDevice> devices) {
  auto& book = DeviceExtension<PhoneBook>(device);
  std::lock_guard lock(book.mu);
  // Connections already made are not affected, since RasDial copied their device.
  book.devices = std::move(devices);
}

std::vector<std::u16string> RasEntryNames(Device& device) {
  auto& book = DeviceExtension<PhoneBook>(device);
  std::lock_guard lock(book.mu);
  std::vector<std::u16string> names;
  // The map's order makes the names come out sorted by code unit, so case matters.
  for (const auto& [name, e] : book.entries) names.push_back(name);
  return names;
}

std::vector<std::u16string> RasDialledNumbers(Device& device) {
  auto& book = DeviceExtension<PhoneBook>(device);
  std::lock_guard lock(book.mu);
  // Numbers are in the order their dials succeeded, repeats included; a failed dial leaves no
  // trace here.
  return book.dialled;
}

}  // namespace ce::sim

namespace ce {

using sim::Book;
using sim::PhoneBook;

DWORD RasGetEntryProperties(LPCWSTR phoneBook, LPCWSTR entry, BYTE* entryData, LPDWORD entrySize, BYTE* deviceConfig,
                            LPDWORD deviceConfigSize) {
  // There is just the one built-in phone book, so naming another is an error. The other calls with
  // a phoneBook argument do the same.
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (entrySize == nullptr) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  // Without a name the caller is asking how large the blocks of a new entry are. The fixed sizes
  // are given whatever buffers were passed, and the result is ERROR_BUFFER_TOO_SMALL even though
  // nothing was to be copied.
  if (entry == nullptr || entry[0] == 0) {
    *entrySize = kRasEntrySize;
    if (deviceConfigSize) *deviceConfigSize = kRasDeviceConfigSize;
    return ERROR_BUFFER_TOO_SMALL;
  }
  auto it = book.entries.find(entry);
  if (it == book.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  const auto& stored = it->second;
  const bool entryFits = entryData != nullptr && *entrySize >= stored.entry.size();
  // The device block passes in three cases: the caller gave no size and so does not want it, its
  // buffer is large enough, or it gave no buffer and none is stored.
  const bool configFits = deviceConfigSize == nullptr ||
                          (deviceConfig != nullptr && *deviceConfigSize >= stored.deviceConfig.size()) ||
                          (deviceConfig == nullptr && stored.deviceConfig.empty());
  // It is all or nothing: if either block does not fit, neither is copied and both sizes are
  // reported, so one retry is enough.
  if (!entryFits || !configFits) {
    *entrySize = static_cast<DWORD>(stored.entry.size());
    if (deviceConfigSize) *deviceConfigSize = static_cast<DWORD>(stored.deviceConfig.size());
    return ERROR_BUFFER_TOO_SMALL;
  }
  std::memcpy(entryData, stored.entry.data(), stored.entry.size());
  *entrySize = static_cast<DWORD>(stored.entry.size());
  if (deviceConfigSize) {
    if (!stored.deviceConfig.empty()) std::memcpy(deviceConfig, stored.deviceConfig.data(), stored.deviceConfig.size());
    *deviceConfigSize = static_cast<DWORD>(stored.deviceConfig.size());
  }
  return ERROR_SUCCESS;
}

DWORD RasSetEntryProperties(LPCWSTR phoneBook, LPCWSTR entry, const BYTE* entryData, DWORD entrySize,
                            const BYTE* deviceConfig, DWORD deviceConfigSize) {
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (!sim::ValidName(entry)) return ERROR_INVALID_NAME;
  // At least a DWORD must be there because the block's own size is read from its start.
  if (entryData == nullptr || entrySize < sizeof(DWORD) || entrySize > 64 * 1024) return ERROR_BUFFER_INVALID;
  DWORD declared = 0;
  std::memcpy(&declared, entryData, sizeof declared);
  // The block must state its true length: one that starts with 100 but is passed with entrySize
  // 104 is refused. A null device block is accepted only with size 0.
  if (declared != entrySize || (deviceConfig == nullptr && deviceConfigSize != 0) || deviceConfigSize > 64 * 1024) {
    return ERROR_BUFFER_INVALID;
  }
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  // Creates the entry or reuses the one of that name. In the latter case both blocks are replaced,
  // but dial parameters stored earlier stay.
  sim::StoredEntry& stored = book.entries[entry];
  stored.entry.assign(entryData, entryData + entrySize);
  stored.deviceConfig.assign(deviceConfig, deviceConfig + deviceConfigSize);
  return ERROR_SUCCESS;
}

DWORD RasEnumEntries(LPCWSTR, LPCWSTR phoneBook, RASENTRYNAME* entries, LPDWORD bytes, LPDWORD count) {
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (bytes == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  // The first element's dwSize tells which struct layout the caller was built for; the other
  // elements are not checked, and each one written gets its dwSize set.
  if (entries != nullptr && entries->dwSize != sizeof(RASENTRYNAME)) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  const DWORD needed = static_cast<DWORD>(book.entries.size() * sizeof(RASENTRYNAME));
  if (entries == nullptr || *bytes < needed) {
    *bytes = needed;
    *count = static_cast<DWORD>(book.entries.size());
    // An empty book is a success even without a buffer, since there is nothing to fetch.
    return needed == 0 ? ERROR_SUCCESS : ERROR_BUFFER_TOO_SMALL;
  }
  DWORD i = 0;
  for (const auto& [name, stored] : book.entries) {
    entries[i] = RASENTRYNAME{sizeof(RASENTRYNAME), {}, 0};
    sim::CopyText(entries[i].szEntryName, 21, name);
    ++i;
  }
  *bytes = needed;
  *count = i;
  return ERROR_SUCCESS;
}

DWORD RasEnumDevices(RASDEVINFO* devices, LPDWORD bytes, LPDWORD count) {
  if (bytes == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  const DWORD needed = static_cast<DWORD>(book.devices.size() * sizeof(RASDEVINFO));
  if (devices == nullptr || *bytes < needed) {
    *bytes = needed;
    *count = static_cast<DWORD>(book.devices.size());
    // Unlike RasEnumEntries, a null buffer gives this error even when there are no devices.
    return ERROR_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < book.devices.size(); ++i) {
    devices[i] = RASDEVINFO{sizeof(RASDEVINFO), {}, {}};
    sim::CopyText(devices[i].szDeviceType, 17, book.devices[i].type);
    sim::CopyText(devices[i].szDeviceName, 129, book.devices[i].name);
  }
  *bytes = needed;
  *count = static_cast<DWORD>(book.devices.size());
  return ERROR_SUCCESS;
}

DWORD RasSetEntryDialParams(LPCWSTR phoneBook, const RASDIALPARAMS* params, BOOL removePassword) {
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (params == nullptr || params->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  auto it = book.entries.find(sim::Text(params->szEntryName, 21));
  if (it == book.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  // The whole struct is kept, the password too unless removePassword is set; the wipe below
  // touches the stored copy and not the caller's const struct.
  it->second.dialParams = *params;
  if (removePassword) std::memset(it->second.dialParams.szPassword, 0, sizeof params->szPassword);
  it->second.hasDialParams = true;
  return ERROR_SUCCESS;
}

DWORD RasGetEntryDialParams(LPCWSTR phoneBook, RASDIALPARAMS* params, BOOL* passwordReturned) {
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (params == nullptr || params->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  auto it = book.entries.find(sim::Text(params->szEntryName, 21));
  if (it == book.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  // With no parameters stored the caller's struct stays as it came in, and the call still
  // succeeds.
  if (it->second.hasDialParams) *params = it->second.dialParams;
  if (passwordReturned) *passwordReturned = params->szPassword[0] != 0 ? TRUE : FALSE;
  return ERROR_SUCCESS;
}

DWORD RasDial(LPVOID, LPCWSTR phoneBook, const RASDIALPARAMS* params, DWORD notifierType, LPVOID notifier,
              HRASCONN* connection) {
  if (phoneBook != nullptr) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (params == nullptr || params->dwSize != sizeof(RASDIALPARAMS) || connection == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *connection = nullptr;
  PhoneBook& book = Book();
  auto conn = std::make_shared<sim::RasConnection>();
  std::u16string number = sim::Text(params->szPhoneNumber, 129);
  std::u16string modifier;
  DWORD setupSeconds = 120;
  {
    // All that the dial needs is copied out within this block, because the dialogue can take
    // minutes and must not hold up other users of the book.
    std::lock_guard lock(book.mu);
    conn->entryName = sim::Text(params->szEntryName, 21);
    auto it = book.entries.find(conn->entryName);
    if (it == book.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    const sim::RasDevice* device = sim::DeviceOfEntry(book, it->second.entry);
    if (device == nullptr) return ERROR_DEVICE_DOES_NOT_EXIST;
    conn->device = *device;
    // The number comes from the first source that has one: the caller's parameters, then the
    // stored dial parameters, then the entry's local number. If all are empty, RunModemDialogue
    // refuses the dial.
    if (number.empty() && it->second.hasDialParams) number = sim::Text(it->second.dialParams.szPhoneNumber, 129);
    if (number.empty() && it->second.entry.size() >= sizeof(RASENTRY)) {
      RASENTRY e;
      // Copied out because the byte vector promises no alignment for the struct; the size test
      // above keeps the copy inside the block.
      std::memcpy(&e, it->second.entry.data(), sizeof e);
      number = sim::Text(e.szLocalPhoneNumber, 129);
    }
    if (it->second.deviceConfig.size() == sizeof(MODEMDEVCONFIG)) {
      MODEMDEVCONFIG c;
      std::memcpy(&c, it->second.deviceConfig.data(), sizeof c);
      modifier = sim::Text(c.szDialModifier, kDialModifierChars + 1);
      // A value of 0 or above 120 is turned into 120 by RunModemDialogue.
      setupSeconds = c.dwCallSetupFailTimer;
    }
  }
  // The port is taken exclusively: a holder that has not lent it makes the dial fail.
  conn->port =
      CreateFile(conn->device.port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // An asynchronous dial reports this failure here as well, with no handle and no event signalled.
  if (conn->port == INVALID_HANDLE_VALUE) return ERROR_PORT_NOT_AVAILABLE;
  EscapeCommFunction(conn->port, SETDTR);
  sim::ThreadState& self = sim::Guest();
  // Only an event makes the dial asynchronous. Any other notifier is ignored and the call blocks
  // until the dialogue ends.
  if (notifier != nullptr && notifierType == kRasNotifierEvent) {
    conn->doneEvent = *static_cast<const HANDLE*>(notifier);
    conn->number = number;
    conn->modifier = modifier;
    conn->setupSeconds = setupSeconds;
    // This and the fields above must be set before the thread starts. Set afterwards, it could
    // overwrite the false of a dial that had failed at once, which would then seem to run for
    // ever.
    conn->dialling = true;
    conn->dialThread =
        CreateThread(nullptr, 0, &sim::DialThread, new std::shared_ptr<sim::RasConnection>(conn), 0, nullptr);
    *connection = self.device->handles.Add(conn, self.process->id);
    std::lock_guard lock(book.mu);
    std::erase_if(book.connections, [](const auto& w) { return w.expired(); });
    book.connections.push_back(conn);
    // Success means only that the dial has started. The outcome comes through the event and
    // RasGetConnectStatus.
    return ERROR_SUCCESS;
  }
  if (const DWORD e = sim::RunModemDialogue(conn->port, modifier, number, setupSeconds); e != ERROR_SUCCESS) {
    EscapeCommFunction(conn->port, CLRDTR);
    CloseHandle(conn->port);
    return e;
  }
  conn->watcher =
      CreateThread(nullptr, 0, &sim::CarrierWatch, new std::shared_ptr<sim::RasConnection>(conn), 0, nullptr);
  *connection = self.device->handles.Add(conn, self.process->id);
  std::lock_guard lock(book.mu);
  std::erase_if(book.connections, [](const auto& w) { return w.expired(); });
  book.connections.push_back(conn);
  book.dialled.push_back(number);
  return ERROR_SUCCESS;
}

DWORD RasHangUp(HRASCONN connection) {
  sim::ThreadState& self = sim::Guest();
  // The cast turns away valid handles that belong to other kinds of object.
  auto conn = std::dynamic_pointer_cast<sim::RasConnection>(sim::FindObject(self, connection));
  if (!conn) return ERROR_INVALID_HANDLE;
  if (conn->dialThread != nullptr) {  // an asynchronous dial: its dialogue stops first
    conn->stopDial = true;
    // Waits without the book's lock, because DialThread takes that lock on its way out and the two
    // would block each other. After the wait, connected and watcher have their final values.
    WaitForSingleObject(conn->dialThread, INFINITE);
    CloseHandle(conn->dialThread);
    conn->dialThread = HANDLE{};
  }
  {
    PhoneBook& book = Book();
    std::lock_guard lock(book.mu);
    if (!conn->connected) {
      // A dial that failed on its own has given the port back; its handle goes now.
      if (conn->doneEvent != nullptr && !conn->handleClosed) {
        conn->handleClosed = true;
        CloseHandle(connection);
      }
      return ERROR_SUCCESS;
    }
    // Cleared under the lock, so that a second hang-up stops at the test above and does not close
    // the port again.
    conn->connected = false;
  }
  conn->stopWatch = true;
  if (conn->watcher != nullptr) {
    // The watcher must be gone before the port is closed, since it reads from it.
    WaitForSingleObject(conn->watcher, INFINITE);
    CloseHandle(conn->watcher);
  }
  EscapeCommFunction(conn->port, CLRDTR);  // the modem drops the call
  CloseHandle(conn->port);                 // the port goes back to its owner
  CloseHandle(connection);
  return ERROR_SUCCESS;
}

DWORD RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status) {
  sim::ThreadState& self = sim::Guest();
  auto conn = std::dynamic_pointer_cast<sim::RasConnection>(sim::FindObject(self, connection));
  if (!conn) return ERROR_INVALID_HANDLE;
  if (status == nullptr || status->dwSize != sizeof(RASCONNSTATUS)) return ERROR_INVALID_PARAMETER;
  PhoneBook& book = Book();
  std::lock_guard lock(book.mu);
  const bool up = conn->connected && !conn->carrierLost;
  // dialling is tested first because connected is true from the start, even while the modem is
  // still being called.
  const DWORD state = conn->dialling ? RASCS_ConnectDevice : up ? RASCS_Connected : RASCS_Disconnected;
  *status = RASCONNSTATUS{sizeof(RASCONNSTATUS), state, up ? 0 : conn->dialError.load(), {}, {}};
  sim::CopyText(status->szDeviceType, 17, conn->device.type);
  sim::CopyText(status->szDeviceName, 129, conn->device.name);
  return ERROR_SUCCESS;
}

DWORD RasEnumConnections(RASCONN* connections, LPDWORD bytes, LPDWORD count) {
  if (bytes == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  sim::ThreadState& self = sim::Guest();
  PhoneBook& book = Book();
  std::vector<std::shared_ptr<sim::RasConnection>> live;
  {
    std::lock_guard lock(book.mu);
    for (auto& w : book.connections) {
      // The strong references keep the connections alive once the lock is gone. A dial still under
      // way and a link with a lost carrier are listed too, as connected stays true for both.
      if (auto c = w.lock(); c && c->connected) live.push_back(c);
    }
  }
  const DWORD needed = static_cast<DWORD>(live.size() * sizeof(RASCONN));
  if (live.empty()) {
    *bytes = 0;
    *count = 0;
    return ERROR_SUCCESS;
  }
  if (connections == nullptr || *bytes < needed) {
    *bytes = needed;
    *count = static_cast<DWORD>(live.size());
    return ERROR_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < live.size(); ++i) {
    // The handle is made for the calling process here, not taken from the one RasDial gave out.
    connections[i] = RASCONN{sizeof(RASCONN), self.device->handles.Add(live[i], self.process->id), {}, 0};
    sim::CopyText(connections[i].szEntryName, 21, live[i]->entryName);
  }
  *bytes = needed;
  *count = static_cast<DWORD>(live.size());
  return ERROR_SUCCESS;
}

}  // namespace ce
