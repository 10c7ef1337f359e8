// CPimDatabase: one process's copy of all contacts of "Contacts.db", sorted, with the two
// watchers that keep it in step with the saves and order changes of other processes.
// One lock guards the contacts against the watchers; every public call takes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "bluetooth/namebook/contacts_file.h"
#include "mfc/database_file.h"
#include "bluetooth/namebook/pim_contact.h"
#include "ce/kernel.h"
#include "mfc/cstring.h"

// The data all processes that load the library share.
struct NamebookShared {
  std::atomic<uint32_t> contactsWindow{0};  // the contacts program's window, 0 at first
  std::atomic<uint32_t> lastSaver{0};       // process whose save was announced last
  std::atomic<uint32_t> saveSerial{0};      // grows with every announced save
};

// The full path of "Contacts.db" from HKLM\Platform\ContactsDatabasePathName; when that is
// missing, empty or outside the device's volumes, the program's folder + "Contacts.db",
// which is then stored there.
mfc::CString ContactsDatabasePath();
// Appended to that path: where the first save over a damaged file keeps it.
inline constexpr const char16_t* kContactsBackupSuffix = u".bak";

class CPimDatabase {
 public:
  explicit CPimDatabase(NamebookShared& shared);
  virtual ~CPimDatabase();
  CPimDatabase(const CPimDatabase&) = delete;
  CPimDatabase& operator=(const CPimDatabase&) = delete;

  // Load: path, order type, the file, the events and both watchers. False when an event or a
  // watcher cannot be made.
  bool Start();
  // Unload: the watchers end (waited for), handles closed, contacts deleted.
  void Stop();

  bool AddContact(const PimContactFields* fields);
  bool UpdateContact(int index, const PimContactFields* fields);
  bool DeleteContact(int index);
  int DeleteAllContacts();
  int Count();
  bool GetContact(int index, PimContactFields* fields);
  bool GetEntireContact(int index, CPimContact* contact);
  int IndexByUniqueId(int uniqueId);
  int UniqueId(int index);
  bool GetContactByPhone(const char16_t* number, PimContactFields* fields);
  int FirstLetterIndex(const char16_t* group);
  void SetOrderType(ce::DWORD orderType);
  ce::DWORD OrderType();
  void Sort();
  bool ReadDatabase();
  bool SaveDatabase();
  bool AddVcard(const char16_t* path);
  // Numbers the last AddVcard left out (no free phone field for them).
  int VcardNumbersLeftOut() const { return m_vcardNumbersLeftOut; }
  bool GenerateVCard(int index, const char16_t* fileName);
  bool SetNotifyWindow(ce::HWND window);
  const mfc::CString& Path() const { return m_strPath; }

 private:
  class Lock;
  static ce::DWORD ReloadWatcher(ce::LPVOID self);
  static ce::DWORD OrderWatcher(ce::LPVOID self);
  void ReloadAfterForeignSaves();
  void TakeOrderType();

  bool ValidIndex(int index) const { return index >= 0 && index < m_nCount; }
  void RemoveAll();
  bool Insert(CPimContact* contact);  // takes ownership; false when full
  void SortLocked();
  bool LoadLocked();
  bool SaveLocked();
  // Copies a damaged "Contacts.db" to kContactsBackupSuffix beside it; false when that fails.
  bool KeepDamagedFileLocked();

  mfc::CString m_strPath;
  mfc::CDatabaseFile m_file;
  bool m_bReadDamaged = false;  // the last load met bytes that no save writes
  int m_nCount = 0;
  ce::HANDLE m_hReloadThread;
  ce::HANDLE m_hDatabaseEvent;
  ce::HANDLE m_hOrderThread;
  ce::HANDLE m_hOrderEvent;
  ce::HANDLE m_hQuitEvent;  // set at unload: the watchers end
  int m_vcardNumbersLeftOut = 0;
  ce::HANDLE m_hSaveMutex;  // one save of the file and its announcement at a time, device-wide
  std::atomic<uint32_t> m_hNotifyWindow{0};
  uint32_t m_nSeenSaveSerial = 0;  // the reload watcher's: the last save it has dealt with
  ce::DWORD m_nOrderType = 0;
  ce::LONG m_nNextUniqueId = 0;
  CPimContact* m_contacts[kContactsMax] = {};
  ce::HANDLE m_hLock;  // re-entrant; closed with the process's handles when it ends
  NamebookShared& m_shared;
};
