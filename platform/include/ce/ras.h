// Remote access: the phone book (entries kept as the caller's blocks under their names), the
// dial devices, and dialling, which borrows the device's serial port until the hang-up.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_BUFFER_INVALID = 610;
inline constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
inline constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;
inline constexpr DWORD ERROR_REQUEST_TIMEOUT = 638;
inline constexpr DWORD ERROR_UNRECOGNIZED_RESPONSE = 652;
inline constexpr DWORD ERROR_DEVICE_DOES_NOT_EXIST = 657;
inline constexpr DWORD ERROR_LINE_BUSY = 676;
inline constexpr DWORD ERROR_NO_CARRIER = 679;
inline constexpr DWORD ERROR_USER_DISCONNECTION = 631;

inline constexpr DWORD kRasEntrySize = 3472;        // a phone-book entry
inline constexpr DWORD kRasDeviceConfigSize = 684;  // its modem configuration block

struct RASENTRYNAME {
  DWORD dwSize;  // 48
  WCHAR szEntryName[21];
  WORD reserved;
};
static_assert(sizeof(RASENTRYNAME) == 48);

struct RASDEVINFO {
  DWORD dwSize;  // 296
  WCHAR szDeviceType[17];
  WCHAR szDeviceName[129];
};
static_assert(sizeof(RASDEVINFO) == 296);

struct RASDIALPARAMS {
  DWORD dwSize;  // 1464
  WCHAR szEntryName[21];
  WCHAR szPhoneNumber[129];
  WCHAR szCallbackNumber[49];
  WCHAR szUserName[257];
  WCHAR szPassword[257];
  WCHAR szDomain[16];
  WORD reserved;
};
static_assert(sizeof(RASDIALPARAMS) == 1464);

using HRASCONN = HANDLE;

struct RASCONN {
  DWORD dwSize;  // 52
  HRASCONN hrasconn;
  WCHAR szEntryName[21];
  WORD reserved;
};
static_assert(sizeof(RASCONN) == 52);

inline constexpr DWORD RASCS_ConnectDevice = 2;  // the modem dialogue is under way
inline constexpr DWORD RASCS_Connected = 0x2000;
inline constexpr DWORD RASCS_Disconnected = 0x2001;
struct RASCONNSTATUS {
  DWORD dwSize;  // 304
  DWORD rasconnstate;
  DWORD dwError;
  WCHAR szDeviceType[17];
  WCHAR szDeviceName[129];
};
static_assert(sizeof(RASCONNSTATUS) == 304);

// Only the default phone book (null); another gives ERROR_CANNOT_OPEN_PHONEBOOK. A null or
// empty entry name with no buffers asks for the sizes (ERROR_BUFFER_TOO_SMALL with them set).
DWORD RasGetEntryProperties(LPCWSTR phoneBook, LPCWSTR entry, BYTE* entryData, LPDWORD entrySize, BYTE* deviceConfig,
                            LPDWORD deviceConfigSize);
// The entry block must hold its own size in its first word (ERROR_BUFFER_INVALID otherwise).
DWORD RasSetEntryProperties(LPCWSTR phoneBook, LPCWSTR entry, const BYTE* entryData, DWORD entrySize,
                            const BYTE* deviceConfig, DWORD deviceConfigSize);
DWORD RasEnumEntries(LPCWSTR reserved, LPCWSTR phoneBook, RASENTRYNAME* entries, LPDWORD bytes, LPDWORD count);
DWORD RasEnumDevices(RASDEVINFO* devices, LPDWORD bytes, LPDWORD count);
// The dial parameters are kept in memory only, never written out.
DWORD RasSetEntryDialParams(LPCWSTR phoneBook, const RASDIALPARAMS* params, BOOL removePassword);
DWORD RasGetEntryDialParams(LPCWSTR phoneBook, RASDIALPARAMS* params, BOOL* passwordReturned);
// The layer's notifier of an asynchronous dial: the notifier points at an event handle (read
// during the call), set once the dial has ended (connected or failed; RasGetConnectStatus tells).
inline constexpr DWORD kRasNotifierEvent = 2;

// Takes the serial port of the entry's device (the device whose name the entry holds) for the
// connection, raises DTR and runs the modem dialogue ("AT", the entry's extra dial string, then
// the dial of the given number or else the entry's local number) and holds the port until
// RasHangUp. A refused or silent modem gives its error and no connection. Without a notifier the
// dial is synchronous. With notifierType kRasNotifierEvent and an event handle's address it returns at
// once with the connection's handle once the port is taken; the dialogue runs on its own, the
// event is set when it ends, RasGetConnectStatus says RASCS_ConnectDevice meanwhile, then
// RASCS_Connected, or RASCS_Disconnected with the error; RasHangUp during the dialogue stops it
// within a fraction of a second and gives the port back. The handle is hung up in every case.
DWORD RasDial(LPVOID extensions, LPCWSTR phoneBook, const RASDIALPARAMS* params, DWORD notifierType, LPVOID notifier,
              HRASCONN* connection);
DWORD RasHangUp(HRASCONN connection);
DWORD RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status);
DWORD RasEnumConnections(RASCONN* connections, LPDWORD bytes, LPDWORD count);

}  // namespace ce
