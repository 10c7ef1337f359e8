// Window messages, launch codes, notices and debug codes between the shell's programs, the
// phone program, the mini pad and the contacts program. Every program of the shell takes its
// numbers from here.
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace shell {

// ---- Shell messages ---------------------------------------------------------------------
inline constexpr ce::UINT WM_AP_CLOSE_APP = 0x910A;
inline constexpr ce::UINT WM_AP_BT_TALKING = 0x9124;  // w: 1 call, 0 no call, 2 dial page shown
inline constexpr ce::UINT WM_AP_WAKEUP = 0x9125;
inline constexpr ce::UINT WM_AP_HEARTBEAT_ACK = 0x9127;  // w: heartbeat id
inline constexpr ce::UINT WM_AP_HEARTBEAT = 0x9128;      // w: heartbeat id
inline constexpr ce::UINT WM_AP_LAUNCH_APP = 0x9129;     // w: launch code
inline constexpr ce::UINT WM_AP_DEFERRED_TAP = 0x9130;
inline constexpr ce::UINT WM_AP_SHELL_NOTICE = 0x9131;  // w: notice code
inline constexpr ce::UINT WM_AP_BATTERY_ICON = 0x9132;  // w: battery icon 1..7
inline constexpr ce::UINT WM_AP_BUSY_CURSOR = 0x9133;   // w: 1 show, 0 hide
inline constexpr ce::UINT WM_AP_DO_SUSPEND = 0x9134;
inline constexpr ce::UINT WM_AP_CURSOR_SHOW = 0x9135;
inline constexpr ce::UINT WM_AP_CURSOR_HIDE = 0x9136;
inline constexpr ce::UINT WM_AP_POWER_LOST = 0x9137;
inline constexpr ce::UINT WM_AP_KILL_PROCESS = 0x9138;
inline constexpr ce::UINT WM_AP_MEDIA_CONTROL = 0x9140;  // w: 0 pause, 1 resume
inline constexpr ce::UINT WM_AP_DEBUG_CODE = 0x9141;     // w: debug code
inline constexpr ce::UINT WM_AP_TV_LINK_STATE = 0x8D00;
inline constexpr ce::UINT WM_AP_USB_CABLE = 0x8D01;  // w: 1 attached, other detached
inline constexpr ce::UINT WM_AP_POWER_OFF = 0x8D02;
inline constexpr ce::UINT WM_AP_LANGUAGE_CHANGED = 1160;  // w (and l from Warden): shell language
inline constexpr ce::UINT WM_AP_STORAGE_CARD = 1161;      // w: 0 inserted, 1 removed
inline constexpr ce::UINT WM_AP_DIALOG_KEY = 1163;
inline constexpr ce::UINT WM_AP_SOUND_LEVEL_CHANGED = 1173;

// ---- Phone program, mini pad and contacts program -------------------------------------------
inline constexpr ce::UINT WM_AP_BT_MENU_COMMAND = 40258;
inline constexpr ce::UINT WM_AP_BT_CALLOUT = 40259;
inline constexpr ce::UINT WM_AP_CALLBAR_COMMAND = 40260;
inline constexpr ce::UINT WM_AP_CALLBAR_REQUEST = 40261;
inline constexpr ce::UINT WM_AP_PB_DOWNLOAD_START = 40262;
inline constexpr ce::UINT WM_AP_PB_DOWNLOAD_CANCEL = 40263;
inline constexpr ce::UINT WM_AP_PB_DOWNLOAD_COUNT = 40264;
// wParam of WM_AP_PB_DOWNLOAD_COUNT asking for the entries the phone sent instead of those stored.
inline constexpr ce::WPARAM kPbCountReceived = 1;
inline constexpr ce::UINT WM_AP_PB_CONTACT_SAVED = 40265;
inline constexpr ce::UINT WM_AP_PB_DOWNLOAD_STATE = 40266;
inline constexpr ce::UINT WM_AP_CONTACTS_SHOW = 40385;
inline constexpr ce::UINT WM_AP_PAGE_CLOSED = 40386;

// Page commands of WM_AP_BT_MENU_COMMAND.
inline constexpr ce::WPARAM kPageDial = 1;
inline constexpr ce::WPARAM kPageConnection = 2;
inline constexpr ce::WPARAM kPageSettings = 3;
inline constexpr ce::WPARAM kPageCloseAll = 4;
inline constexpr ce::WPARAM kPageUnused = 5;  // sent for launch code 22; the phone program ignores it
inline constexpr ce::WPARAM kPageModuleOff = 7;

// Mini pad commands (WM_AP_CALLBAR_COMMAND) and requests (WM_AP_CALLBAR_REQUEST).
inline constexpr ce::WPARAM kCallbarShow = 10;
inline constexpr ce::WPARAM kCallbarBottom = 11;
inline constexpr ce::WPARAM kCallbarClose = 12;
inline constexpr ce::WPARAM kCallbarHangUp = 20;
inline constexpr ce::WPARAM kCallbarMuted = 21;
inline constexpr ce::WPARAM kCallbarUnmuted = 22;
// Where the mini pad stands during a call, over every window (screen coordinates, on a screen
// wide enough; a narrower one has it at its right edge). The top strips of the launcher and of
// the phone and contacts pages keep their texts left of it.
inline constexpr ce::RECT kCallbarPadRect{285, 2, 285 + 116, 2 + 37};

// ---- Heartbeat ids ------------------------------------------------------------------------
inline constexpr ce::WPARAM kHeartbeatIgniter = 1;    // Warden pings Igniter
inline constexpr ce::WPARAM kHeartbeatWarden = 2;     // Igniter pings Warden
inline constexpr ce::WPARAM kHeartbeatStartdeck = 3;  // Warden pings Startdeck

// ---- Notices of WM_AP_SHELL_NOTICE -----------------------------------------------------
inline constexpr ce::WPARAM kNoticeNavigationNotStarted = 0;
inline constexpr ce::WPARAM kNoticeUsbMassStorage = 1;
inline constexpr ce::WPARAM kNoticeUsbEnded = 2;
inline constexpr ce::WPARAM kNoticeUnused = 3;
inline constexpr ce::WPARAM kNoticeGpsFailed = 4;
inline constexpr ce::WPARAM kNoticeGpsReady = 5;
inline constexpr ce::WPARAM kNoticeTakeDown = 6;
inline constexpr ce::WPARAM kNoticeSuspending = 7;

// ---- Launch codes of WM_AP_LAUNCH_APP -------------------------------------------------
enum LaunchCode : ce::WPARAM {
  kLaunchNavigation = 4,
  kLaunchMusic = 5,
  kLaunchPhoto = 6,
  kLaunchVideo = 7,
  kLaunchNothing = 8,
  kLaunchTv = 9,
  kLaunchExplorer = 10,
  kLaunchBrightness = 11,
  kLaunchChargeView = 12,
  kLaunchLanguage = 13,
  kLaunchVolume = 14,
  kLaunchInformation = 15,
  kLaunchReset = 16,
  kLaunchMeridian = 17,
  kLaunchPhoneDial = 18,
  kLaunchPhoneConnect = 19,
  kLaunchContacts = 20,
  kLaunchPhoneSettings = 21,
  kLaunchPhoneCommand5 = 22,
};

// ---- Battery icons of WM_AP_BATTERY_ICON -----------------------------------------------
inline constexpr ce::WPARAM kBatteryAbove75 = 1;
inline constexpr ce::WPARAM kBatteryAbove50 = 2;
inline constexpr ce::WPARAM kBatteryAbove25 = 3;
inline constexpr ce::WPARAM kBatteryLow = 4;
inline constexpr ce::WPARAM kBatteryAlert = 5;
inline constexpr ce::WPARAM kBatteryCharging = 6;
inline constexpr ce::WPARAM kBatteryExternal = 7;

// ---- Debug codes of WM_AP_DEBUG_CODE ------------------------------------------------------
inline constexpr ce::WPARAM kDebugWardenLaunched = 11;
inline constexpr ce::WPARAM kDebugFmTrueMonitor = 12;
inline constexpr ce::WPARAM kDebugFmTrueWakeup = 13;
inline constexpr ce::WPARAM kDebugFmFalseSuspend = 14;
inline constexpr ce::WPARAM kDebugFmFalseMonitor = 15;
inline constexpr ce::WPARAM kDebugFmBtMuteStart = 16;
inline constexpr ce::WPARAM kDebugFmBtMuteEndTrue = 17;
inline constexpr ce::WPARAM kDebugFmBtMuteEndFalse = 18;
inline constexpr ce::WPARAM kDebugUsbIn = 20;
inline constexpr ce::WPARAM kDebugUsbOut = 21;
// The text listed for a debug code 1..21; null for any other code.
const char16_t* DebugCodeText(ce::WPARAM code);

// ---- Window titles --------------------------------------------------------------------
inline constexpr const char16_t* kTitleWarden = u"Warden";
inline constexpr const char16_t* kTitleIgniter = u"Igniter";
inline constexpr const char16_t* kTitleTracewatch = u"Tracewatch";
inline constexpr const char16_t* kTitleStartdeck = u"Startdeck";
inline constexpr const char16_t* kTitleCursor = u"CursorDialog";
inline constexpr const char16_t* kTitleUnplug = u"UnplugApp";
inline constexpr const char16_t* kTitlePhone = u"Bluetooth Menu";
inline constexpr const char16_t* kTitleCallbar = u"Bluetooth Callbar";
inline constexpr const char16_t* kTitleContacts = u"Contacts";
inline constexpr const char16_t* kTitleMusic = u"Music";
inline constexpr const char16_t* kTitlePhoto = u"Photo";
inline constexpr const char16_t* kTitleSettings = u"WynSettings";
inline constexpr const char16_t* kTitleVideo = u"ksMediaPlayerWindow";
inline constexpr const char16_t* kTitleTv = u"DTV";
inline constexpr const char16_t* kTitleMessageBox = u"WynMsgBox";
inline constexpr const char16_t* kTitleOutsideCursor = u"CursorWindow";

}  // namespace shell
