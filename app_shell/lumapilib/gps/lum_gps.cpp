// The GPS receiver services: version, power-off, cold restart through the engine's port.
#include <cstdio>
#include <string>

#include "app_shell/lumapilib/gps/gps_port.h"
#include "app_shell/lumapilib/lumapi.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace {

constexpr ce::DWORD kVersionSettleMs = 2000;
constexpr int kVersionTries = 36;
constexpr ce::DWORD kVersionPauseMs = 20;
constexpr ce::DWORD kResetSettleMs = 600;
constexpr ce::DWORD kColdStartMs = 5000;
// Opening the port queues the engine a wake-up command of its own, and the engine takes one
// command per read of its port (every 200 ms): a command sent at once would share that read.
constexpr ce::DWORD kCommandSettleMs = 300;

// Listens before it asks: one whole sentence shows that the engine is running, and only then is
// the query sent. The port is closed again on each path that opened it.
bool AskVersion(GpsPortLink& link) {
  if (!Gps_Port_Open(link)) return false;
  ce::Sleep(kVersionSettleMs);
  char body[32];
  // Gives "PNVQ810,0001,01", to which the framing adds the '$', checksum and line end.
  std::snprintf(body, sizeof body, "PNVQ810,%04X,%02X", 1u, 1u);
  char query[kGpsSentenceBytes];
  Gps_Frame_Sentence(body, query);
  char sentence[kGpsSentenceBytes];
  if (Gps_Port_Read_Sentence(link, sentence, sizeof sentence) == 0 || !Gps_Port_Send(link, query)) {
    Gps_Port_Close(link);  // the engine is not running
    return false;
  }
  std::string version;
  bool found = false;
  // The engine's other sentences come in between, so up to 36 reads are searched for the reply. A
  // failed read uses up a try as well, and on a silent port each one lasts about six seconds.
  for (int i = 0; i < kVersionTries && !found; ++i) {
    if (Gps_Port_Read_Sentence(link, sentence, sizeof sentence) != 0) found = Gps_Parse_Version(sentence, &version);
    ce::Sleep(kVersionPauseMs);
  }
  Gps_Port_Close(link);
  if (!found) return false;
  size_t n = 0;
  // Stops at 49 characters to leave the last of the 50 places for the terminator. The unsigned
  // cast keeps bytes above 0x7F from being sign-extended.
  for (; n < version.size() && n < 49; ++n) link.text[n] = static_cast<unsigned char>(version[n]);
  link.text[n] = u'\0';
  return true;
}

void WriteVersion(const char16_t* text) {
  size_t n = 0;
  while (text[n] != u'\0') ++n;
  // The size is in bytes without the terminator: "Not Available" has 13 characters and passes 26.
  SetStrToHKLM(text, u"Platform", u"GpsVersion", static_cast<ce::DWORD>(n * 2));
}

void ResetReceiver() {
  GpsPortLink link;
  if (!Gps_Port_Open(link)) return;
  ce::Sleep(kResetSettleMs);
  char sentence[kGpsSentenceBytes];
  // The restart command and its five-second wait are spent only on an engine that is heard
  // talking.
  if (Gps_Port_Read_Sentence(link, sentence, sizeof sentence) != 0) {
    char restart[kGpsSentenceBytes];
    Gps_Frame_Sentence("PNVQ104", restart);
    Gps_Port_Send(link, restart);
    ce::Sleep(kColdStartMs);
  }
  Gps_Port_Close(link);
}

}  // namespace

// Stores a text in the registry whether or not the engine answered, so LumGpsGetVersion can read
// the result later without touching the port.
ce::BOOL LumGpsPrepareVersion() {
  GpsPortLink link;
  if (AskVersion(link)) {
    WriteVersion(link.text);
    return ce::TRUE;
  }
  WriteVersion(u"Not Available");
  return ce::FALSE;
}

ce::BOOL LumGpsGetVersion(char16_t* buffer) {
  char16_t text[50] = {};
  // Offers 98 of the 100 bytes, so the last character stays zero and the loop below ends. The
  // caller's buffer has no size passed with it and must have room for 50 characters.
  if (GetStrFromHKLM(text, u"Platform", u"GpsVersion", sizeof text - 2) != 0) return ce::FALSE;
  if (buffer == nullptr) return ce::FALSE;
  size_t n = 0;
  for (; text[n] != u'\0'; ++n) buffer[n] = text[n];
  buffer[n] = u'\0';
  return ce::TRUE;
}

ce::BOOL LumIfGpsPortFree() {
  GpsPortLink link;
  // The port is opened exclusively, so success shows that nobody held it at that moment; FALSE
  // also covers a missing port.
  if (!Gps_Port_Open(link)) return ce::FALSE;
  Gps_Port_Close(link);
  return ce::TRUE;
}

ce::BOOL LumGpsTurnOff() {
  GpsPortLink link;
  if (!Gps_Port_Open(link)) return ce::FALSE;
  char sentence[kGpsSentenceBytes];
  // Without a sentence heard, no stop command goes out, yet the result is still TRUE: it tells
  // only that the port could be opened.
  if (Gps_Port_Read_Sentence(link, sentence, sizeof sentence) != 0) {
    ce::Sleep(kCommandSettleMs);
    char stop[kGpsSentenceBytes];
    Gps_Frame_Sentence("PNVQ999", stop);
    Gps_Port_Send(link, stop);
  }
  Gps_Port_Close(link);
  return ce::TRUE;
}

ce::BOOL LumGpsReset() {
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  // The file and the receiver are dealt with first, because nothing after LumHardReset runs if the
  // restart takes place.
  ce::DeleteFile((folder.str() + u"nvqgps.dat").c_str());
  ResetReceiver();
  LumHardReset();
  return ce::TRUE;  // only when the restart did not happen
}

ce::BOOL LumGpsIsGpsOn() {
  char16_t out[10] = {};
  ce::DWORD got = 0;
  if (!ce::KernelIoControl(ce::IOCTL_HAL_GPS_POWER_STATE, nullptr, 0, out, sizeof out, &got)) return ce::FALSE;
  // The terminator is compared too, so a longer answer that merely begins with "ON" counts as off.
  return out[0] == u'O' && out[1] == u'N' && out[2] == u'\0' ? ce::TRUE : ce::FALSE;
}

ce::BOOL LumGpsCheckIfTmcModuleExist() { return ce::FALSE; }
ce::BOOL LumGpsIsTmcOn() { return ce::FALSE; }
void LumGpsEnableTmc() {}
void LumGpsDisableTmc() {}
