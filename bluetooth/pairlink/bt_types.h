// Types and codes of the Bluetooth control library's interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/types.h"

// Remote-device record, copied whole between the library and its callers.
struct PhoneData {
  char address[13];     // 12 hexadecimal digits, terminated
  char name[65];        // 8-bit text, terminated
  char profiles[3];     // two profile characters from the module, terminated
  uint8_t paired;       // 1 when read back from the trusted list's registry copy
  char lastProfile;     // '0' none, '2', '3', '5', '6', '8'
  char lastProfileEnd;  // 0
};
static_assert(sizeof(PhoneData) == 84);
static_assert(offsetof(PhoneData, paired) == 81 && offsetof(PhoneData, lastProfile) == 82);

// Hands-free state.
enum __BT_STATUS__ : int32_t {
  BT_POWER_OFF = 0,
  BT_ON_NOT_CONNECTED = 1,
  BT_STATE_2 = 2,
  BT_HFP_CONNECTED = 3,
  BT_OUTGOING_CALL = 4,
  BT_INCOMING_RING = 5,
  BT_CALL_ACTIVE = 6,
  BT_DUN_CONNECTED = 7,
};

enum _PROFILE_ID_ : int32_t {
  PROFILE_NONE = 0,
  PROFILE_HFP = 2,
  PROFILE_A2DP = 3,
  PROFILE_OPP = 5,
  PROFILE_FTP = 6,
  PROFILE_DUN = 8,
};

enum _SOUND_TYPE_ : int32_t {
  SOUND_DISCONNECTION = 0,
  SOUND_CONNECTION = 1,
  SOUND_DUN_FAILED = 2,
  SOUND_DUN_CONNECTED = 3,
};

// Sort order of the contacts library, kept in the settings record.
using _ORDER_TYPE = int32_t;

// Posted to the target window: wParam = event code, lParam = value.
inline constexpr ce::UINT WM_AP_BT_EVENT = 40257;

enum BtEventCode : int32_t {
  BT_EVT_HFP_STATE = 0,
  BT_EVT_DEVICE_NAME = 1,
  BT_EVT_CALLER_ID = 2,
  BT_EVT_SMS_RECEIVED = 3,
  BT_EVT_SEARCH_DONE = 4,
  BT_EVT_PHONEBOOK_STATE = 6,
  BT_EVT_DEVICE_FOUND = 7,
  BT_EVT_TRUST_PROFILES = 8,
  BT_EVT_TRUST_LIST = 9,
  BT_EVT_EXTENSION_WAIT = 10,
  BT_EVT_FILE_TRANSFER = 11,
  BT_EVT_VCARD_STORED = 12,
  BT_EVT_CONTACT_SAVED = 13,
  BT_EVT_DUN_STATE = 14,
  BT_EVT_A2DP_STATE = 15,
  BT_EVT_BONDING_FAILED = 16,
};

// Phone-book download state values of event 6.
enum PhonebookState : int32_t {
  PB_IDLE = 0,
  PB_FIRST_STORE = 1,
  PB_SECOND_STORE = 2,
  PB_PHONE_BUSY = 4,
  PB_NOT_SUPPORTED = 5,
  PB_STREAM_BROKEN = 6,  // a cut frame inside the download: it ended, the stored book stays
};

namespace pairlink {

inline constexpr int kSearchListSize = 20;
inline constexpr int kTrustListSize = 12;
inline constexpr size_t kResponseBufferSize = 512;
inline constexpr size_t kResponseMaxStored = 510;

inline constexpr const char16_t* kBtDataFolder = u"\\ShellDisk\\Shell\\BtData";
inline constexpr const char16_t* kPlatformKey = u"Platform";

}  // namespace pairlink
