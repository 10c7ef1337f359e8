// The two blocks that remote access keeps for a phone-book entry: the entry itself and the
// configuration of its modem device. Stored and returned as the caller's bytes.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr DWORD RASEO_RemoteDefaultGateway = 0x10;
inline constexpr DWORD RASNP_Ip = 4;
inline constexpr DWORD RASFP_Ppp = 1;

struct RASENTRY {
  DWORD dwSize;  // kRasEntrySize
  DWORD dwfOptions;
  DWORD dwCountryID;
  DWORD dwCountryCode;
  WCHAR szAreaCode[11];
  WCHAR szLocalPhoneNumber[129];
  DWORD dwAlternateOffset;
  DWORD ipAddresses[5];  // own, DNS, alternate DNS, WINS, alternate WINS
  DWORD dwFrameSize;
  DWORD dwfNetProtocols;
  DWORD dwFramingProtocol;
  WCHAR szScript[260];
  WCHAR szAutodialDll[260];
  WCHAR szAutodialFunc[260];
  WCHAR szDeviceType[17];
  WCHAR szDeviceName[129];
  WCHAR szX25PadType[33];
  WCHAR szX25Address[201];
  WCHAR szX25Facilities[201];
  WCHAR szX25UserData[201];
  DWORD dwChannels;
  DWORD reserved[3];
};
static_assert(sizeof(RASENTRY) == 3472);

inline constexpr DWORD MDM_TONE_DIAL = 0x100;
inline constexpr size_t kDialModifierChars = 256;  // without the terminator

// Configuration of a modem device for one entry.
struct MODEMDEVCONFIG {
  WORD wVersion;
  WORD wWaitBong;              // wait for the dial tone, seconds
  DWORD dwCallSetupFailTimer;  // seconds
  DWORD dwModemOptions;
  DWORD dwBaudRate;
  WORD fwOptions;
  BYTE ByteSize;
  BYTE StopBits;
  BYTE Parity;
  BYTE reserved;
  WCHAR szDialModifier[kDialModifierChars + 1];  // extra dial string, sent before the dial
  WCHAR szDriverName[33];
  BYTE configData[78];
  DWORD hPort;
};
static_assert(sizeof(MODEMDEVCONFIG) == 684);

}  // namespace ce
