/*
 * Keeps the process's contact book as an array of owned pointers, sorted by the current order
 * type, and edits it in memory under one lock. Nothing reaches the disk until a save, which
 * replaces the file, raises the shared serial and pulses an event. Watcher threads in the other
 * processes then see the new serial and read the file again, while a second watcher picks up order
 * changes from the registry. Indexes are positions in the sorted array, so an edit, a sort or a
 * reload can shift them. Start must run before the other calls, and Stop ends the watchers before
 * it frees what they use.
 */
#include "bluetooth/namebook/pim_database.h"

#include <memory>

#include "app_shell/lumapilib/lumapi.h"

#include "bluetooth/namebook/contact_order.h"
#include "bluetooth/namebook/contacts_protocol.h"
#include "bluetooth/namebook/vcard_file.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace {

constexpr ce::DWORD kPathChars = 256;
// Five tries with a pause before each but the first: a save waits at most 4 * 200 = 800 ms for the
// replace, with the contacts lock held.
constexpr int kReplaceAttempts = 5;
constexpr ce::DWORD kReplaceRetryMs = 200;
constexpr ce::DWORD kWatcherEndMs = 5000;
// A save can land while the watcher is still reading the previous one, so it looks again after
// each reload. The limit brings it back to its quit event; the next poll picks up what is left.
constexpr int kReloadRounds = 4;
// The watchers also look every second, so a pulse they missed (busy, or not yet waiting) is not lost.
constexpr ce::DWORD kWatcherPollMs = 1000;
// The name makes this one mutex for all processes that save, unlike m_hLock, which has no name and
// guards only this process's memory.
constexpr const char16_t* kSaveMutexName = u"NamebookContactsSave";

// A watcher's wait ended by its event or its poll time (not by the quit event or a failure).
bool Woken(ce::DWORD wait) { return wait == ce::WAIT_OBJECT_0 + 1 || wait == ce::WAIT_TIMEOUT; }

// Top-level folders of the device's volumes.
constexpr const char16_t* kVolumes[] = {u"ShellDisk", u"MyFlashDisk", u"SDMMC", u"Windows"};

// "\<volume>\...\<name>" without empty, "." or ".." parts.
bool IsVolumePath(const mfc::CString& path) {
  // Walks the path part by part. "\ShellDisk\Shell\Contacts.db" gives ShellDisk (a known volume,
  // compared without case), Shell and Contacts.db, and passes. "\ShellDisk" alone fails because
  // nothing follows the volume; "\\server\x" and a path ending in a backslash fail on an empty
  // part.
  if (path.GetLength() < 2 || path[0] != u'\\' || path.Find(u'/') >= 0) return false;
  mfc::CString rest = path.Mid(1);
  bool first = true;
  bool volumeOk = false;
  while (true) {
    const int slash = rest.Find(u'\\');
    const mfc::CString part = slash < 0 ? rest : rest.Left(slash);
    if (part.IsEmpty() || part == u"." || part == u"..") return false;
    if (first) {
      for (const char16_t* v : kVolumes) volumeOk = volumeOk || part.CompareNoCase(v) == 0;
      if (!volumeOk || slash < 0) return false;
      first = false;
    }
    if (slash < 0) return true;
    rest = rest.Mid(slash + 1);
  }
}

}  // namespace

mfc::CString ContactsDatabasePath() {
  char16_t buffer[kPathChars] = {};
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKeyName, 0, 0, &key) == ce::ERROR_SUCCESS) {
    ce::DWORD size = sizeof buffer;
    ce::DWORD type = 0;
    if (ce::RegQueryValueEx(key, kValueContactsDatabasePath, nullptr, &type, reinterpret_cast<ce::BYTE*>(buffer),
                            &size) != ce::ERROR_SUCCESS ||
        type != ce::REG_SZ) {
      // A value that is too long for the buffer or not a string counts as missing, and the default
      // path below is used.
      buffer[0] = 0;
    }
    ce::RegCloseKey(key);
  }
  // Registry strings may be stored without a terminator; this one keeps the CString constructor
  // inside the buffer.
  buffer[kPathChars - 1] = 0;
  const mfc::CString stored(buffer);
  if (!stored.IsEmpty() && IsVolumePath(stored)) return stored;

  mfc::CString folder;
  mfc::CString path = LumCurrentDir(folder, nullptr) + u"Contacts.db";
  char16_t value[kPathChars] = {};
  // Copies at most 255 characters and leaves the last one zero. The same buffer is stored and
  // returned, so this process uses exactly the text it wrote to the registry.
  for (int i = 0; i < path.GetLength() && i < static_cast<int>(kPathChars) - 1; ++i) value[i] = path[i];
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKeyName, 0, nullptr, 0, 0, nullptr, &key, &disposition) ==
      ce::ERROR_SUCCESS) {
    ce::RegSetValueEx(key, kValueContactsDatabasePath, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(value),
                      sizeof value);
    ce::RegCloseKey(key);
  }
  return mfc::CString(value);
}

// Holds m_hLock until the end of the scope, so early returns release it too. The methods named
// ...Locked, RemoveAll and Insert do not lock; their callers do.
class CPimDatabase::Lock {
 public:
  // An owner that was killed leaves the lock abandoned: it is taken all the same.
  explicit Lock(CPimDatabase& db) : db_(db) { ce::WaitForSingleObject(db_.m_hLock, ce::INFINITE); }
  ~Lock() { ce::ReleaseMutex(db_.m_hLock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CPimDatabase& db_;
};

CPimDatabase::CPimDatabase(NamebookShared& shared) : m_shared(shared) {}

CPimDatabase::~CPimDatabase() {
  // Covers the whole array, not just m_nCount entries: free slots are null, and deleting null does
  // nothing.
  for (CPimContact*& c : m_contacts) {
    delete c;
    c = nullptr;
  }
}

bool CPimDatabase::Start() {
  m_hLock = ce::CreateMutex(nullptr, ce::FALSE, nullptr);
  if (!m_hLock) return false;
  m_strPath = ContactsDatabasePath();
  m_nOrderType = LumRegistryGetFlag(kValueContactsOrderType);
  // Read before the file is loaded. A save that lands between the two then costs one extra reload;
  // read afterwards, it would count as seen and be missed.
  m_nSeenSaveSerial = m_shared.saveSerial.load();
  {
    Lock lock(*this);
    // The result is not checked: without a file that opens, the book simply starts empty.
    LoadLocked();
  }
  // Manual-reset, so one SetEvent ends both watchers. It is made before the threads because they
  // copy the handle when they begin.
  m_hQuitEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  m_hSaveMutex = ce::CreateMutex(nullptr, ce::FALSE, kSaveMutexName);
  m_hDatabaseEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kEventContactsDatabaseUpdated);
  if (m_hDatabaseEvent) m_hReloadThread = ce::CreateThread(nullptr, 0, &ReloadWatcher, this, 0, nullptr);
  m_hOrderEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kEventContactsOrderChange);
  if (m_hOrderEvent) m_hOrderThread = ce::CreateThread(nullptr, 0, &OrderWatcher, this, 0, nullptr);
  return m_hQuitEvent && m_hSaveMutex && m_hReloadThread && m_hOrderThread;
}

void CPimDatabase::Stop() {
  // The watchers use the events, the lock and the contacts, so they are told to end and waited for
  // before any of these go. Handles that were never made are skipped, which lets Stop follow a
  // Start that returned false.
  if (m_hQuitEvent) ce::SetEvent(m_hQuitEvent);
  for (ce::HANDLE* thread : {&m_hReloadThread, &m_hOrderThread}) {
    if (*thread) {
      ce::WaitForSingleObject(*thread, kWatcherEndMs);
      ce::CloseHandle(*thread);
      *thread = ce::HANDLE{};
    }
  }
  for (ce::HANDLE* h : {&m_hDatabaseEvent, &m_hOrderEvent, &m_hQuitEvent, &m_hSaveMutex}) {
    if (*h) ce::CloseHandle(*h);
    *h = ce::HANDLE{};
  }
  if (m_hLock) {
    {
      Lock lock(*this);
      RemoveAll();
    }
    ce::CloseHandle(m_hLock);
    m_hLock = ce::HANDLE{};
  }
}

void CPimDatabase::RemoveAll() {
  for (int i = 0; i < m_nCount; ++i) {
    delete m_contacts[i];
    m_contacts[i] = nullptr;
  }
  m_nCount = 0;
}

bool CPimDatabase::Insert(CPimContact* contact) {
  std::unique_ptr<CPimContact> owned(contact);
  if (m_nCount >= kContactsMax) return false;
  // RemoveAll does not reset the counter, so a reload gives new ids: contacts 0, 1 and 2 come back
  // as 3, 4 and 5, and an old id finds nothing instead of the wrong contact.
  owned->m_nUniqueId = m_nNextUniqueId++;
  // Appends without regard to order; the caller sorts afterwards. On the full path above, the
  // unique_ptr deletes the contact.
  m_contacts[m_nCount++] = owned.release();
  return true;
}

void CPimDatabase::SortLocked() { SortContacts(m_contacts, m_nCount, m_nOrderType); }

bool CPimDatabase::LoadLocked() {
  RemoveAll();
  if (!m_file.Open(m_strPath, mfc::CFile::modeRead | mfc::CFile::shareDenyWrite)) return false;
  DatabaseFileInput input(m_file);
  ContactFileRead read = ReadContactFile(input);
  m_bReadDamaged = read.damaged;
  for (auto& contact : read.contacts) Insert(contact.release());
  SortLocked();
  m_file.Close();
  return true;
}

bool CPimDatabase::KeepDamagedFileLocked() {
  if (!m_bReadDamaged) return true;
  // Another process may have saved over the damaged file since it was read.
  bool damaged = false;
  if (m_file.Open(m_strPath, mfc::CFile::modeRead | mfc::CFile::shareDenyWrite)) {
    DatabaseFileInput input(m_file);
    damaged = ReadContactFile(input).damaged;
    m_file.Close();
  }
  if (!damaged) return true;
  const mfc::CString backup = m_strPath + kContactsBackupSuffix;
  // CopyFile cannot overwrite a read-only or hidden file, so an older backup gets plain attributes
  // first. The call fails harmlessly when there is no backup yet.
  ce::SetFileAttributes(backup, ce::FILE_ATTRIBUTE_NORMAL);
  return ce::CopyFile(m_strPath, backup, ce::FALSE) != 0;
}

bool CPimDatabase::SaveLocked() {
  // The book is written beside "Contacts.db" and replaces it only when complete.
  // A file read with damage is kept aside first: the save writes only what could be read of it.
  if (!KeepDamagedFileLocked()) return false;
  // In the same folder, so the move below is a rename within one volume.
  const mfc::CString temporary = m_strPath + u".tmp";
  if (!m_file.Open(temporary, mfc::CFile::modeCreate | mfc::CFile::modeWrite)) return false;
  for (int i = 0; i < m_nCount; ++i) WriteContactRecord(m_file, *m_contacts[i]);
  m_file.Close();
  // Write errors are checked once for the whole file, after closing; a partly written file is
  // deleted and never replaces the old one.
  if (m_file.WriteFailed()) {
    ce::DeleteFile(temporary);
    return false;
  }
  // The replace can fail while another process has the file open for reading, hence the retries.
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (attempt > 0) ce::Sleep(kReplaceRetryMs);
    if (ce::MoveFileEx(temporary, m_strPath, ce::MOVEFILE_REPLACE_EXISTING)) {
      m_bReadDamaged = false;
      return true;
    }
  }
  ce::DeleteFile(temporary);
  return false;
}

bool CPimDatabase::AddContact(const PimContactFields* fields) {
  if (fields == nullptr) return false;
  Lock lock(*this);
  // Checked under the same lock as the Insert below, whose result therefore needs no check.
  if (m_nCount >= kContactsMax) return false;
  auto contact = std::make_unique<CPimContact>();
  contact->CopyFrom(*fields);
  Insert(contact.release());
  SortLocked();
  return true;
}

bool CPimDatabase::UpdateContact(int index, const PimContactFields* fields) {
  if (fields == nullptr) return false;
  Lock lock(*this);
  if (!ValidIndex(index)) return false;
  m_contacts[index]->CopyFrom(*fields);
  // The new text may move the contact to another index; its unique id stays.
  SortLocked();
  return true;
}

bool CPimDatabase::DeleteContact(int index) {
  Lock lock(*this);
  if (!ValidIndex(index)) return false;
  delete m_contacts[index];
  // The last contact fills the gap: with 5 contacts and index 1, slot 4 moves to slot 1 and is
  // cleared, leaving 4. For the last index the slot is copied onto itself and then cleared. The
  // sort restores the order.
  m_contacts[index] = m_contacts[m_nCount - 1];
  m_contacts[--m_nCount] = nullptr;
  SortLocked();
  return true;
}

int CPimDatabase::DeleteAllContacts() {
  Lock lock(*this);
  const int n = m_nCount;
  RemoveAll();
  return n;
}

int CPimDatabase::Count() {
  Lock lock(*this);
  return m_nCount;
}

bool CPimDatabase::GetContact(int index, PimContactFields* fields) {
  if (fields == nullptr) return false;
  Lock lock(*this);
  return ValidIndex(index) && m_contacts[index]->CopyTo(fields);
}

bool CPimDatabase::GetEntireContact(int index, CPimContact* contact) {
  if (contact == nullptr) return false;
  Lock lock(*this);
  if (!ValidIndex(index)) return false;
  contact->CopyFieldsFrom(*m_contacts[index]);
  return true;
}

// The index holds only until the book next changes, which the watchers can cause between two
// calls.
int CPimDatabase::IndexByUniqueId(int uniqueId) {
  Lock lock(*this);
  for (int i = 0; i < m_nCount; ++i) {
    if (m_contacts[i]->m_nUniqueId == uniqueId) return i;
  }
  return -1;
}

int CPimDatabase::UniqueId(int index) {
  Lock lock(*this);
  return ValidIndex(index) ? m_contacts[index]->m_nUniqueId : -1;
}

bool CPimDatabase::GetContactByPhone(const char16_t* number, PimContactFields* fields) {
  if (fields == nullptr || number == nullptr) return false;
  Lock lock(*this);
  const int i = FindContactByPhone(m_contacts, m_nCount, number);
  return i >= 0 && m_contacts[i]->CopyTo(fields);
}

int CPimDatabase::FirstLetterIndex(const char16_t* group) {
  if (group == nullptr) return -1;
  Lock lock(*this);
  return FindFirstLetter(m_contacts, m_nCount, m_nOrderType, group);
}

void CPimDatabase::SetOrderType(ce::DWORD orderType) {
  {
    Lock lock(*this);
    if (orderType == m_nOrderType) return;
    m_nOrderType = orderType;
    SortLocked();
    // Written under the lock, so this process's own order watcher cannot compare the new order
    // with the old registry value and switch back. It also precedes the pulse, because woken
    // watchers read the registry.
    LumRegistrySetFlag(kValueContactsOrderType, orderType);
  }
  ce::ResetEvent(m_hOrderEvent);
  ce::PulseEvent(m_hOrderEvent);
}

ce::DWORD CPimDatabase::OrderType() {
  Lock lock(*this);
  return m_nOrderType;
}

void CPimDatabase::Sort() {
  Lock lock(*this);
  SortLocked();
}

bool CPimDatabase::ReadDatabase() {
  Lock lock(*this);
  return LoadLocked();
}

bool CPimDatabase::SaveDatabase() {
  {
    Lock lock(*this);
    ce::WaitForSingleObject(m_hSaveMutex, ce::INFINITE);  // abandoned by a killed saver: still ours
    const bool saved = SaveLocked();
    if (saved) {
      // Stored before the serial grows, so a watcher that sees the new serial does not find the
      // previous saver's id.
      m_shared.lastSaver.store(ce::GetCurrentProcessId());
      m_shared.saveSerial.fetch_add(1);
    }
    ce::ReleaseMutex(m_hSaveMutex);
    if (!saved) return false;
  }
  ce::ResetEvent(m_hDatabaseEvent);
  ce::PulseEvent(m_hDatabaseEvent);
  return true;
}

bool CPimDatabase::AddVcard(const char16_t* path) {
  // Spares reading the card when the book is full. The card is read without the lock, so Insert
  // checks the room again.
  if (Count() >= kContactsMax) return false;
  auto contact = std::make_unique<CPimContact>();
  VCardReadNotes notes;
  m_vcardNumbersLeftOut = 0;
  if (!ReadVCardFile(path, *contact, &notes)) return false;
  bool named = false;
  for (const int f : {kPimFirstName, kPimLastName, kPimHomePhone, kPimWorkPhone, kPimMobilePhone, kPimOtherPhone})
    named = named || !contact->m_field[f].IsEmpty();
  if (!named) {
    ce::SetLastError(ce::ERROR_INVALID_DATA);  // no name or number: no contact
    return false;
  }
  {
    Lock lock(*this);
    if (!Insert(contact.release())) return false;
    SortLocked();
  }
  // Added from the first card; the caller learns that further cards were left unread.
  m_vcardNumbersLeftOut = notes.numbersLeftOut;
  // Set on success too: callers tell a file with further cards from a single card by the last
  // error, and 0 clears an older value.
  ce::SetLastError(notes.moreCards > 0 ? ce::ERROR_MORE_DATA : ce::DWORD{0});
  return true;
}

bool CPimDatabase::GenerateVCard(int index, const char16_t* fileName) {
  CPimContact scratch;
  {
    // Only the copy is made under the lock; the file is written without holding up other calls.
    Lock lock(*this);
    if (ValidIndex(index)) scratch.CopyFieldsFrom(*m_contacts[index]);
  }
  return WriteVCardFile(scratch, fileName);
}

bool CPimDatabase::SetNotifyWindow(ce::HWND window) {
  if (!window) return false;
  m_hNotifyWindow.store(window.value);
  return true;
}

void CPimDatabase::ReloadAfterForeignSaves() {
  for (int round = 0; round < kReloadRounds; ++round) {
    const uint32_t serial = m_shared.saveSerial.load();
    if (serial == m_nSeenSaveSerial) return;  // nothing saved since the last look
    // Noted before reading, so a save during the read shows up in the next round. With 4 seen and
    // 5 found, the file is read once and round two returns; if the serial has reached 6 by then,
    // it is read again.
    m_nSeenSaveSerial = serial;
    if (m_shared.lastSaver.load() == ce::GetCurrentProcessId()) return;  // this process's own save
    ReadDatabase();
    const ce::HWND window{m_hNotifyWindow.load()};
    // SendMessage returns only when the window has handled the message. No lock is held here, so
    // the handler may call back into this class from its own thread.
    if (window) ce::SendMessage(window, WM_AP_CONTACTS_RELOADED, 0, 0);
  }
}

void CPimDatabase::TakeOrderType() {
  Lock lock(*this);
  const ce::DWORD stored = LumRegistryGetFlag(kValueContactsOrderType);
  if (stored != m_nOrderType) {
    m_nOrderType = stored;
    SortLocked();
  }
}

ce::DWORD CPimDatabase::ReloadWatcher(ce::LPVOID param) {
  auto* self = static_cast<CPimDatabase*>(param);
  // The quit event comes first because the lowest signalled index is reported: it yields
  // WAIT_OBJECT_0, which Woken rejects, and the loop ends even if a pulse arrives too.
  const ce::HANDLE waits[] = {self->m_hQuitEvent, self->m_hDatabaseEvent};
  while (Woken(ce::WaitForMultipleObjects(2, waits, ce::FALSE, kWatcherPollMs))) self->ReloadAfterForeignSaves();
  return 0;
}

ce::DWORD CPimDatabase::OrderWatcher(ce::LPVOID param) {
  auto* self = static_cast<CPimDatabase*>(param);
  const ce::HANDLE waits[] = {self->m_hQuitEvent, self->m_hOrderEvent};
  while (Woken(ce::WaitForMultipleObjects(2, waits, ce::FALSE, kWatcherPollMs))) self->TakeOrderType();
  return 0;
}
