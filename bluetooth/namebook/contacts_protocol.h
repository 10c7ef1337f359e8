// Messages, events and registry values of the contacts protocol between programs.
#pragma once

#include "ce/types.h"

inline constexpr ce::UINT WM_AP_CONTACTS_RELOADED = 40323;  // 0x9D83: the database was reloaded
inline constexpr ce::UINT WM_AP_CONTACTS_CLOSE = 40324;     // 0x9D84: end the contacts program
inline constexpr ce::UINT WM_AP_CONTACTS_SHOW = 40385;      // 0x9DC1: (mode, argument)

// Modes of WM_AP_CONTACTS_SHOW.
inline constexpr ce::WPARAM kContactsShowBrowse = 0;
inline constexpr ce::WPARAM kContactsShowPickForMessage = 1;
inline constexpr ce::WPARAM kContactsShowPickMany = 2;
inline constexpr ce::WPARAM kContactsShowExport = 3;

inline constexpr const char16_t* kEventContactsDatabaseUpdated = u"EventContactsDatabaseUpdated";
inline constexpr const char16_t* kEventContactsOrderChange = u"EventContactsOrderChange";
inline constexpr const char16_t* kEventContactsSelectReady = u"EventContactsSelectReady";

inline constexpr const char16_t* kPlatformKeyName = u"Platform";
inline constexpr const char16_t* kValueContactsDatabasePath = u"ContactsDatabasePathName";
inline constexpr const char16_t* kValueContactsOrderType = u"ContactsOrderType";
inline constexpr const char16_t* kValueContactsSelectedItems = u"ContactsSelectedItems";
