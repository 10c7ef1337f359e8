// The exports of "LumApi.dll" by name. A new export: its function in its own file (declared
// in lumapi.h) and one line here.
#include "app_shell/lumapilib/lumapi_module.h"

#include "app_shell/lumapilib/boxes/image_button.h"
#include "app_shell/lumapilib/lumapi.h"

// Builds a new vector on each call and keeps nothing between calls. LumApi_Module_Spec puts the
// result into the spec's exports, and LumApi_Install passes that spec on to InstallModule, so a
// function left out here can still be called by code that links the library but is not among the
// DLL's exports. The table takes the address of what it names, so a listed function without a
// definition stops the build at link time instead of failing later in a program that looks it up.
// Taking a line out breaks programs that ask for that name.
std::vector<ce::sim::ModuleExport> LumApi_Exports() {
  // An entry is a name and an address cast to FARPROC, as the written-out LumDrawOutLineText entry
  // shows. The cast drops the parameter list, so a caller that finds a function by name must cast
  // it back to exactly the declared signature. Changing parameters in lumapi.h therefore still
  // compiles here, while a program built against the old signature calls the function wrongly. An
  // overloaded name has no single address until a target type picks one: the static_cast does that
  // for the version taking a RECT. A second overload of another listed function would need the
  // same long form.
  return {
      // Platform flags, registry strings, program folder
      CE_EXPORT(LumRegistrySetFlag),
      CE_EXPORT(LumRegistryGetFlag),
      CE_EXPORT(GetStrFromHKLM),
      CE_EXPORT(SetStrToHKLM),
      CE_EXPORT(LumCurrentDir),
      // INI files
      CE_EXPORT(ProfileGetString),
      CE_EXPORT(ProfileQueryString),
      CE_EXPORT(ProfileWriteString),
      // Languages, time style, system information, windows
      CE_EXPORT(LumGetShellLanguage),
      CE_EXPORT(LumGetTextLanguage),
      CE_EXPORT(LumGetVoiceLanguage),
      CE_EXPORT(LumGetAvailableLanguageNums),
      CE_EXPORT(LumGetAvailableLanguage),
      CE_EXPORT(LumSetAvailableLanguage),
      CE_EXPORT(LumGetTimeStyle),
      CE_EXPORT(LumSetTimeStyle),
      CE_EXPORT(LumSysGetProductID),
      CE_EXPORT(LumSysGetSerialNo),
      CE_EXPORT(LumSysGetRomVersion),
      CE_EXPORT(LumSysGetBootLoader),
      CE_EXPORT(LumSysGetProcessorInfo),
      CE_EXPORT(LumSysGetATPVer),
      CE_EXPORT(LumFindWindow),
      CE_EXPORT(LumDbgMsgWatcherPrint),
      // Volume and backlight
      CE_EXPORT(LumSetVolumeRate),
      CE_EXPORT(LumGetVolumeRate),
      CE_EXPORT(LumAddVolume),
      CE_EXPORT(LumSubVolume),
      CE_EXPORT(LumAudioUpdateFromRegistry),
      CE_EXPORT(LumIfLowPower),
      CE_EXPORT(LumLcdLightGetMaxValue),
      CE_EXPORT(LumLcdLightSetValue),
      CE_EXPORT(LumLcdLightGetValue),
      CE_EXPORT(LumLcdLightGetBattOffTimeout),
      CE_EXPORT(LumLcdLightGetAcOffTimeout),
      CE_EXPORT(LumLcdLightSetBattOffTimeout),
      CE_EXPORT(LumLcdLightSetAcOffTimeout),
      CE_EXPORT(LumLcdLightGetAutoBacklite),
      CE_EXPORT(LumLcdLightSetAutoBacklite),
      // Registry backup
      CE_EXPORT(LumBackupRegistry),
      CE_EXPORT(LumRestoreRegistry),
      CE_EXPORT(LumRestoreCalibrationReg),
      // FM transmitter
      CE_EXPORT(LumInitFM),
      CE_EXPORT(LumSetFMFreq),
      CE_EXPORT(LumSetFMPwr),
      CE_EXPORT(LumSetMute),
      CE_EXPORT(LumDisableFM),
      CE_EXPORT(LumGetFMAPSetting),
      CE_EXPORT(LumGetNeedCustomizeFM),
      // Boxes
      CE_EXPORT(LumUiShowAlertDlg),
      CE_EXPORT(LumUiHideAlertDlg),
      CE_EXPORT(LumUiShowConfirmDlg),
      CE_EXPORT(LumUiShowConfirmCheckDlg),
      CE_EXPORT(LumSwapFrame),
      CE_EXPORT(LumDrawTransparent),
      // By name: the overload with the rectangle.
      ::ce::sim::ModuleExport{
          "LumDrawOutLineText",
          reinterpret_cast<::ce::FARPROC>(
              static_cast<void (*)(ce::HDC, const char16_t*, const ce::RECT&, ce::UINT, ce::COLORREF)>(
                  &LumDrawOutLineText))},
      // Busy cursor
      CE_EXPORT(LumStartCursor),
      CE_EXPORT(LumStopCursor),
      // GPS receiver
      CE_EXPORT(LumGpsPrepareVersion),
      CE_EXPORT(LumGpsGetVersion),
      CE_EXPORT(LumIfGpsPortFree),
      CE_EXPORT(LumGpsTurnOff),
      CE_EXPORT(LumGpsReset),
      CE_EXPORT(LumGpsIsGpsOn),
      CE_EXPORT(LumGpsCheckIfTmcModuleExist),
      CE_EXPORT(LumGpsIsTmcOn),
      CE_EXPORT(LumGpsEnableTmc),
      CE_EXPORT(LumGpsDisableTmc),
      // Device maintenance
      CE_EXPORT(LumFactoryReset),
      CE_EXPORT(LumCleanFlashDisk),
      CE_EXPORT(LumHardReset),
      CE_EXPORT(LumSoftReset),
      CE_EXPORT(LumLockKey),
      CE_EXPORT(LumDoPowerOff),
      CE_EXPORT(LumExecuteFile),
      CE_EXPORT(LumDeleteDirectory),
      CE_EXPORT(LumDeleteFiles),
      CE_EXPORT(LumCopyDirectoryFiles),
      CE_EXPORT(LumCheckIfFileExist),
      CE_EXPORT(LumCheckIfSdmmcExist),
      CE_EXPORT(LumFormatSDMMC),
      CE_EXPORT(LumFormatMyFlashDisk),
      CE_EXPORT(LumSystemMemoryAdjust),
      // Touch calibration
      CE_EXPORT(LumCheckIfCalibrated),
      CE_EXPORT(LumCheckIfCalibratedHasDate),
      CE_EXPORT(LumRegistryDeleteCalibrateSetting),
      CE_EXPORT(LumCreateCalibrationBMP),
      CE_EXPORT(LumCalibrate),
      CE_EXPORT(LumSetCalibrationData2INI),
      CE_EXPORT(LumSetINI2CalibrationData),
  };
}
