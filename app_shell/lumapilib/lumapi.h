// LumApi: the shell's common services. Programs link these functions or bind them by name
// from "LumApi.dll". Plain exports return 1 for success and 0 for failure unless stated;
// the registry-string and language-list exports return the registry's result code.
#pragma once

#include "app_shell/lumapilib/profile/profile.h"
#include "ce/types.h"
#include "mfc/cstring.h"

// ---- Platform flags (HKLM\Platform), registry strings, program folder --------------------
// Creates HKLM\Platform when missing; 1 once the key is open (the write itself is not checked).
ce::BOOL LumRegistrySetFlag(ce::LPCWSTR name, ce::DWORD value);
// 0 when the key or the value is missing.
ce::DWORD LumRegistryGetFlag(ce::LPCWSTR name);
// HKLM\keyPath valueName into buffer (byteSize bytes), any type.
ce::LONG GetStrFromHKLM(ce::LPWSTR buffer, ce::LPCWSTR keyPath, ce::LPCWSTR valueName, ce::DWORD byteSize);
// byteSize bytes of text as REG_SZ; the key is created when missing.
ce::LONG SetStrToHKLM(ce::LPCWSTR text, ce::LPCWSTR keyPath, ce::LPCWSTR valueName, ce::DWORD byteSize);
// The folder of module (null: the calling program) with its closing backslash.
mfc::CString& LumCurrentDir(mfc::CString& out, ce::HMODULE module);

// ---- Languages, time style, system information, windows ------------------------------
ce::DWORD LumGetShellLanguage();
ce::DWORD LumGetTextLanguage();
ce::DWORD LumGetVoiceLanguage();
// Byte 0 of AvailableLangs: the number of languages.
ce::DWORD LumGetAvailableLanguageNums();
// The whole AvailableLangs block; *size: the buffer's bytes in, the value's bytes out.
ce::LONG LumGetAvailableLanguage(ce::BYTE* buffer, ce::DWORD* size);
ce::LONG LumSetAvailableLanguage(const ce::BYTE* buffer, ce::DWORD* size);
// 24 or 12; 0 when HKLM\nls\overrides is missing.
ce::DWORD LumGetTimeStyle();
ce::BOOL LumSetTimeStyle(ce::DWORD style);
ce::BOOL LumSysGetProductID(ce::LPVOID buffer, ce::DWORD size);
ce::BOOL LumSysGetSerialNo(ce::LPVOID buffer, ce::DWORD size);
ce::BOOL LumSysGetRomVersion(ce::LPVOID buffer, ce::DWORD size);
ce::BOOL LumSysGetBootLoader(ce::BYTE* buffer4);
ce::BOOL LumSysGetProcessorInfo(ce::LPVOID buffer, ce::DWORD size);
ce::DWORD LumSysGetATPVer();
// Empty texts count as absent; 0 without looking when both are absent.
ce::HWND LumFindWindow(ce::LPCWSTR className, ce::LPCWSTR title);
// Posts the event code to the debug watcher "Tracewatch" when it runs.
void LumDbgMsgWatcherPrint(ce::DWORD code);

// ---- Volume and backlight -------------------------------------------------------------
ce::BOOL LumSetVolumeRate(ce::BYTE step);
ce::DWORD LumGetVolumeRate();
ce::DWORD LumAddVolume();
ce::DWORD LumSubVolume();
void LumAudioUpdateFromRegistry();
ce::BOOL LumIfLowPower();
int LumLcdLightGetMaxValue();
// The clamped step, or -1 when "BKL1:" cannot be opened.
int LumLcdLightSetValue(int step, ce::DWORD mode);
int LumLcdLightGetValue();
ce::DWORD LumLcdLightGetBattOffTimeout();
ce::DWORD LumLcdLightGetAcOffTimeout();
ce::DWORD LumLcdLightSetBattOffTimeout(ce::DWORD timeout);
ce::DWORD LumLcdLightSetAcOffTimeout(ce::DWORD timeout);
ce::DWORD LumLcdLightGetAutoBacklite();
ce::BOOL LumLcdLightSetAutoBacklite(ce::DWORD value);

// ---- Registry backup ("RegBack.fdf" beside the calling program) -----------------------
ce::BOOL LumBackupRegistry();
ce::BOOL LumRestoreRegistry();
ce::BOOL LumRestoreCalibrationReg();

// ---- FM transmitter (through "Airwave.dll") -------------------------------------------
void LumInitFM();
void LumSetFMFreq(ce::BYTE mhz, ce::BYTE tenths);
void LumSetFMPwr(ce::BYTE power);
int LumSetMute(ce::BYTE mute);
void LumDisableFM();
// 1 when "ZUVovud.ini" [Initial] FmUSA is 1, else 2.
int LumGetFMAPSetting();
// 1 when "ZUVovud.ini" [Initial] FmCustomize is 1, else 0.
int LumGetNeedCustomizeFM();

// ---- Alert and confirm boxes ----------------------------------------------------------
// Shows the process's alert box "WynMsgBox" with the text and returns at once.
void LumUiShowAlertDlg(const char16_t* text);
void LumUiHideAlertDlg();
// Mode 0: Yes and No; 1: OK; other: no buttons. Seconds > 0 end the box with 2 after them.
// 6 Yes or OK, 7 No, 2 time-out or closed; -1 when the box cannot be made.
int LumUiShowConfirmDlg(const char16_t* text, int mode, int timeoutSeconds);
int LumUiShowConfirmCheckDlg(const char16_t* text);

// ---- Busy cursor ----------------------------------------------------------------------
// The frames ZOVORad\Cursor\1.png to 8.png of the program folder, drawn mid-screen every 300 ms.
ce::BOOL LumStartCursor();
// 1 when the cursor's thread ended within 10 s; 0 when it did not or none ran.
ce::BOOL LumStopCursor();

// ---- GPS receiver (the engine's port "com1:") -------------------------------------------
// Asks the engine for its version and stores it as HKLM\Platform GpsVersion ("Not
// Available" when it does not answer); 1 when it answered.
ce::BOOL LumGpsPrepareVersion();
// GpsVersion with its terminator into buffer (50 units); 0 when the value is missing.
ce::BOOL LumGpsGetVersion(char16_t* buffer);
ce::BOOL LumIfGpsPortFree();
// Non-zero when the port could be opened; "$PNVQ999" only when the engine talks.
ce::BOOL LumGpsTurnOff();
// Deletes "nvqgps.dat" of the program folder, cold-starts the receiver and restarts the
// device; 1 only when the restart did not happen.
ce::BOOL LumGpsReset();
ce::BOOL LumGpsIsGpsOn();
ce::BOOL LumGpsCheckIfTmcModuleExist();
ce::BOOL LumGpsIsTmcOn();
void LumGpsEnableTmc();
void LumGpsDisableTmc();

// ---- Device maintenance ---------------------------------------------------------------
// Clean-up, clock to 1 January 2009, GPS reset and a clean restart; returns only when the
// restart fails.
ce::BOOL LumFactoryReset();
void LumCleanFlashDisk();
// Writes Dummy.txt in \ShellDisk\Shell, then restarts; the hard one with the clean-restart flag.
void LumHardReset();
void LumSoftReset();
ce::BOOL LumLockKey();
void LumDoPowerOff();
// The started program's process handle (the caller's), none when the file cannot be read.
ce::HANDLE LumExecuteFile(const char16_t* path, ce::BOOL wait);
ce::BOOL LumDeleteDirectory(const char16_t* folder);
ce::BOOL LumDeleteFiles(const char16_t* folder, const char16_t* name);
ce::BOOL LumCopyDirectoryFiles(const char16_t* source, const char16_t* target, const char16_t* pattern,
                               ce::BOOL recurse);
ce::BOOL LumCheckIfFileExist(const char16_t* path);
ce::BOOL LumCheckIfSdmmcExist();
// 1 when formatted; with force, 1 once a mounted card's format was tried.
ce::BOOL LumFormatSDMMC(ce::BOOL force);
ce::BOOL LumFormatMyFlashDisk();
ce::BOOL LumSystemMemoryAdjust();

// ---- Touch calibration (HKLM\HARDWARE\DEVICEMAP\TOUCH CalibrationData) -----------------
// 1 when the value exists, or at once while the Shift key is down.
ce::BOOL LumCheckIfCalibrated();
ce::BOOL LumCheckIfCalibratedHasDate();
void LumRegistryDeleteCalibrateSetting();
// The picture with the two localised lines as b.bmp in \windows; no file when it cannot be read.
void LumCreateCalibrationBMP(mfc::CString picturePath);
// Builds the picture for the screen, then runs the platform's calibration.
ce::BOOL LumCalibrate();
// The value into [Calibration] CalData of an existing "ZUVovud.ini" of the program folder.
void LumSetCalibrationData2INI();
void LumSetINI2CalibrationData(const char16_t* text);
