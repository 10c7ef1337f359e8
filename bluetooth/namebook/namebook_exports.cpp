/*
 * Forwards the library's flat calls to the calling process's own database object, which the module
 * entry creates on attach and destroys on detach. Without that object the database calls do
 * nothing and return a neutral result such as FALSE, 0 or -1, though a few report the same value
 * either way. A section shared between processes holds the contacts program's window, through
 * which other programs show, close or query it by message. A selection travels separately: its
 * bytes lie in a registry value, and a named event tells the waiting program that the answer is
 * ready.
 */
#include "bluetooth/namebook/namebook_exports.h"

#include <memory>

#include "bluetooth/namebook/contacts_protocol.h"
#include "bluetooth/namebook/pim_database.h"
#include "bluetooth/namebook/vcard_file.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/process_local.h"
#include "ce/windows.h"

namespace {

ce::sim::ProcessLocal<std::unique_ptr<CPimDatabase>> g_database;
ce::sim::SharedSection<NamebookShared> g_shared;

// Upper bound on how long a waiting selection call takes to notice that the contacts window is
// gone.
constexpr ce::DWORD kSelectPollMs = 1000;

// Null before the attach, after a failed start and after the detach, so each caller tests it
// before use.
CPimDatabase* Database() { return g_database->get(); }

ce::BOOL Bool(bool v) { return v ? ce::TRUE : ce::FALSE; }

// The contacts program's window while it exists.
ce::HWND ContactsWindow() {
  // The stored handle can outlive its window, as nothing here clears it when the contacts program
  // ends. A handle that fails IsWindow is therefore returned as null, the same as one that was
  // never set.
  const ce::HWND window{g_shared->contactsWindow.load()};
  return window && ce::IsWindow(window) ? window : ce::HWND{};
}

}  // namespace

ce::BOOL LumPimAddContact(const PimContactFields* fields) { return Bool(Database() && Database()->AddContact(fields)); }

ce::BOOL LumPimUpdateContact(int index, const PimContactFields* fields) {
  return Bool(Database() && Database()->UpdateContact(index, fields));
}

ce::BOOL LumPimDeleteContact(int index) { return Bool(Database() && Database()->DeleteContact(index)); }

int LumPimDeleteAllContact() { return Database() ? Database()->DeleteAllContacts() : 0; }

int LumPimGetItemCount() { return Database() ? Database()->Count() : 0; }

ce::BOOL LumPimGetContact(int index, PimContactFields* fields) {
  return Bool(Database() && Database()->GetContact(index, fields));
}

ce::BOOL LumPimGetEntireContact(int index, CPimContact* contact) {
  return Bool(Database() && Database()->GetEntireContact(index, contact));
}

int LumPimGetIndexByUniqueId(int uniqueId) { return Database() ? Database()->IndexByUniqueId(uniqueId) : -1; }

int LumPimGetUniqueId(int index) { return Database() ? Database()->UniqueId(index) : -1; }

ce::BOOL LumPimGetContactByPhone(const char16_t* number, PimContactFields* fields) {
  return Bool(Database() && Database()->GetContactByPhone(number, fields));
}

int LumPimGetFirstLetterItemIndex(const char16_t* group) {
  return Database() ? Database()->FirstLetterIndex(group) : -1;
}

// Returns 0 with or without a database, so the result does not tell whether the order was set.
int LumPimSetOrderType(ce::DWORD orderType) {
  if (Database()) Database()->SetOrderType(orderType);
  return 0;
}

ce::DWORD LumPimGetOrderType() { return Database() ? Database()->OrderType() : 0; }

ce::BOOL LumPimContactsSortItem() {
  if (Database()) Database()->Sort();
  return ce::TRUE;
}

ce::BOOL LumPimReadDatabase() { return Bool(Database() && Database()->ReadDatabase()); }

ce::BOOL LumPimSaveDatabase() { return Bool(Database() && Database()->SaveDatabase()); }

// Needs no database: the check works on the file alone, so it also answers when the other calls
// would fail.
ce::BOOL LumPimIsValidVcard(const char16_t* path) { return Bool(CheckVCardFile(path)); }

ce::BOOL LumPimAddVcard(const char16_t* path) { return Bool(Database() && Database()->AddVcard(path)); }
int LumPimGetVcardNumbersLeftOut() { return Database() ? Database()->VcardNumbersLeftOut() : 0; }

ce::BOOL LumPimGenerateVCard(int index, const char16_t* fileName) {
  return Bool(Database() && Database()->GenerateVCard(index, fileName));
}

ce::BOOL LumPimSetCuurentAppHandle(ce::HWND window) { return Bool(Database() && Database()->SetNotifyWindow(window)); }

// A null window is refused, so this call cannot be used to clear the registration.
ce::BOOL LumPimSetContactsAppHandle(ce::HWND window) {
  if (!window) return ce::FALSE;
  g_shared->contactsWindow.store(window.value);
  return ce::TRUE;
}

// SendMessage returns only after the contacts window has handled the message, so the caller is
// blocked until then. TRUE means that a window was there, not that it accepted the mode.
ce::BOOL LumPimShowContacts(int mode) {
  const ce::HWND window = ContactsWindow();
  if (!window) return ce::FALSE;
  ce::SendMessage(window, WM_AP_CONTACTS_SHOW, static_cast<ce::WPARAM>(mode), 0);
  return ce::TRUE;
}

ce::BOOL LumPimCloseContactsApp() {
  const ce::HWND window = ContactsWindow();
  if (!window) return ce::FALSE;
  ce::SendMessage(window, WM_AP_CONTACTS_CLOSE, 0, 0);
  return ce::TRUE;
}

ce::BOOL LumPimSelectContacts(int mode, ce::LPARAM argument) {
  const ce::HWND window = ContactsWindow();
  if (!window) return ce::FALSE;
  // Created before the request is sent, so an answer given while the message is still being
  // handled is not lost: the auto-reset event stays signalled until the wait below takes it.
  const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventContactsSelectReady);
  if (!ready) return ce::FALSE;
  ce::ResetEvent(ready);  // an answer to an earlier request is not this one's
  ce::SendMessage(window, WM_AP_CONTACTS_SHOW, static_cast<ce::WPARAM>(mode), argument);
  bool answered = false;
  for (;;) {
    // There is no overall time limit, since the user may take long to choose. Each second without
    // an answer only leads to a check that the window still exists.
    if (ce::WaitForSingleObject(ready, kSelectPollMs) == ce::WAIT_OBJECT_0) {
      answered = true;
      break;
    }
    if (!ce::IsWindow(window)) break;
  }
  ce::CloseHandle(ready);
  return Bool(answered);
}

ce::LONG LumPimGetSelectedItems(ce::BYTE* buffer, ce::DWORD* size) {
  ce::HKEY key;
  // A key that cannot be opened counts as an empty selection and gives success, while a missing
  // value returns the query's own error code.
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKeyName, 0, ce::KEY_ALL_ACCESS, &key) != ce::ERROR_SUCCESS) {
    if (size != nullptr) *size = 0;  // nothing selected
    return ce::ERROR_SUCCESS;
  }
  ce::DWORD type = 0;
  // `size` is the buffer's capacity on entry and the value's byte count on return, as the registry
  // call defines it.
  const ce::LONG status = ce::RegQueryValueEx(key, kValueContactsSelectedItems, nullptr, &type, buffer, size);
  ce::RegCloseKey(key);
  return status;
}

ce::LONG LumPimSetSelectedItems(const ce::BYTE* data, ce::DWORD size) {
  ce::HKEY key;
  const ce::LONG opened = ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKeyName, 0, ce::KEY_ALL_ACCESS, &key);
  if (opened != ce::ERROR_SUCCESS) return opened;
  const ce::BYTE none = 0;
  // Null data stores an empty value whatever `size` says; `none` only supplies a valid pointer for
  // the zero bytes.
  const ce::LONG status =
      ce::RegSetValueEx(key, kValueContactsSelectedItems, 0, ce::REG_BINARY, data ? data : &none, data ? size : 0);
  ce::RegCloseKey(key);
  return status;
}

ce::BOOL Namebook_DllEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  std::unique_ptr<CPimDatabase>& database = *g_database;
  if (reason == ce::DLL_PROCESS_ATTACH) {
    database = std::make_unique<CPimDatabase>(*g_shared);
    // A failed start is undone at once and the load refused; resetting the pointer keeps the
    // exports from reaching a half-started database.
    if (!database->Start()) {
      database->Stop();
      database.reset();
      return ce::FALSE;
    }
  } else if (reason == ce::DLL_PROCESS_DETACH && database) {
    // Stop comes before the reset because it needs the live object. The test above skips both when
    // an attach failed and left nothing to end.
    database->Stop();
    database.reset();
  }
  return ce::TRUE;
}
