// The exports of the contacts library "Namebook.dll". Each process that loads the library has
// its own database; an index is a position in the current sort order.
#pragma once

#include "bluetooth/namebook/pim_contact.h"
#include "ce/types.h"

ce::BOOL LumPimAddContact(const PimContactFields* fields);
ce::BOOL LumPimUpdateContact(int index, const PimContactFields* fields);
ce::BOOL LumPimDeleteContact(int index);
int LumPimDeleteAllContact();
int LumPimGetItemCount();
ce::BOOL LumPimGetContact(int index, PimContactFields* fields);
ce::BOOL LumPimGetEntireContact(int index, CPimContact* contact);
int LumPimGetIndexByUniqueId(int uniqueId);
int LumPimGetUniqueId(int index);  // -1 outside the database
ce::BOOL LumPimGetContactByPhone(const char16_t* number, PimContactFields* fields);
int LumPimGetFirstLetterItemIndex(const char16_t* group);
int LumPimSetOrderType(ce::DWORD orderType);
ce::DWORD LumPimGetOrderType();
ce::BOOL LumPimContactsSortItem();
ce::BOOL LumPimReadDatabase();
ce::BOOL LumPimSaveDatabase();
ce::BOOL LumPimIsValidVcard(const char16_t* path);
// A new contact from the file's first card. False with ERROR_INVALID_DATA when the card holds no
// name or number; true with ERROR_MORE_DATA when the file held further cards, which were not read.
ce::BOOL LumPimAddVcard(const char16_t* path);
// Numbers of the card that the last LumPimAddVcard of this process added without: the contact
// had no free phone field for them.
int LumPimGetVcardNumbersLeftOut();
ce::BOOL LumPimGenerateVCard(int index, const char16_t* fileName);
ce::BOOL LumPimSetCuurentAppHandle(ce::HWND window);
ce::BOOL LumPimSetContactsAppHandle(ce::HWND window);
ce::BOOL LumPimShowContacts(int mode);
ce::BOOL LumPimCloseContactsApp();
// Waits for the contacts program's answer; false when its window goes away first.
ce::BOOL LumPimSelectContacts(int mode, ce::LPARAM argument);
ce::LONG LumPimGetSelectedItems(ce::BYTE* buffer, ce::DWORD* size);
ce::LONG LumPimSetSelectedItems(const ce::BYTE* data, ce::DWORD size);

// The module's entry: the database is made at the first load in a process and ended at the last.
ce::BOOL Namebook_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);
