// Restarts, factory reset and the flash-disk clean-up, key lock and power-off.
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/power.h"
#include "ce/systime.h"

namespace {

constexpr char16_t kDummyFile[] = u"\\ShellDisk\\Shell\\Dummy.txt";
constexpr ce::DWORD kSettleMs = 500;

// Shared by both restarts; clean only adds the clean-reboot flag, which has to be set before the
// restart request because nothing after that can be relied on to run.
void Restart(bool clean) {
  const ce::HANDLE dummy = ce::CreateFile(kDummyFile, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                          ce::FILE_ATTRIBUTE_NORMAL, ce::HANDLE{});
  // The file is not a condition for restarting: if it cannot be created, only the flush is
  // skipped.
  if (dummy != ce::INVALID_HANDLE_VALUE) {
    ce::FlushFileBuffers(dummy);
    ce::CloseHandle(dummy);
  }
  ce::Sleep(kSettleMs);
  if (clean) ce::SetCleanRebootFlag();
  ce::KernelIoControl(ce::IOCTL_HAL_RESTART, nullptr, 0, nullptr, 0, nullptr);
}

// Callers append file names directly, as in folder + u"RegBack.fdf", so they rely on the text
// ending in a backslash.
std::u16string ProgramFolder() {
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  return folder.str();
}

// Starts a reset program and waits for it; an empty name starts nothing.
void RunResetProgram(const char16_t* path) {
  if (path[0] == u'\0') return;
  const ce::HANDLE process = LumExecuteFile(path, ce::TRUE);
  // LumExecuteFile hands over an open handle even after the wait, so it is closed here.
  if (process) ce::CloseHandle(process);
}

}  // namespace

void LumHardReset() { Restart(true); }

void LumSoftReset() { Restart(false); }

ce::BOOL LumLockKey() {
  // volatile keeps the compiler from dropping a write that nothing reads back. Without a mapping
  // the write is skipped, and the result is still TRUE.
  volatile ce::DWORD* reg = ce::KernelAddressToPointer(ce::kKeyLockAddress, sizeof(ce::DWORD));
  if (reg != nullptr) *reg = 1;
  return ce::TRUE;
}

void LumDoPowerOff() { ce::GwesPowerOffSystem(); }

// Delete results are ignored, so files that are already gone do not stop the clean-up. The two
// reset programs run last, one after the other, and each is waited for without a time limit.
void LumCleanFlashDisk() {
  const std::u16string folder = ProgramFolder();
  ce::DeleteFile(u"\\MyFlashDisk\\Shell\\ContactsBackup.dat");
  ce::DeleteFile((folder + u"RegBack.fdf").c_str());
  for (const char16_t* dtv : {u"\\ShellDisk\\DTV\\dtvSetting.dat", u"\\ShellDisk\\DTV\\dtvReset.dat",
                              u"\\ShellDisk\\DTV\\dtvPara.dat", u"\\ShellDisk\\DTV\\chSet01.dat"}) {
    ce::DeleteFile(dtv);
  }
  for (const char16_t* db : {u"InBox.db", u"OutBox.db", u"DraftBox.db", u"Contacts.db"}) {
    ce::DeleteFile((folder + db).c_str());
  }
  LumDeleteDirectory((folder + u"BtData").c_str());
  for (const char16_t* music : {u"_Music.db", u"MusicCheck.dc"}) {
    ce::DeleteFile((std::u16string(u"\\MyFlashDisk\\") + music).c_str());
  }
  ce::DeleteFile(u"\\MyFlashDisk\\_MusicCheck.dc");

  ce::WCHAR navigation[260] = {};
  // The size counts characters here. With a null default, a missing entry leaves an empty text and
  // RunResetProgram starts nothing.
  ProfileGetString(u"Navigation", u"ResetPath", nullptr, navigation, 260, (folder + u"ZUVovud.ini").c_str());
  RunResetProgram(navigation);
  ce::WCHAR contacts[261] = {};  // 520 bytes and room for a terminator
  // This size counts bytes: 520 bytes fill 260 characters, so the 261st element stays zero and
  // ends the text.
  GetStrFromHKLM(contacts, u"Software\\Vero\\Contacts", u"Reset", 520);
  RunResetProgram(contacts);
}

ce::BOOL LumFactoryReset() {
  LumCleanFlashDisk();
  // The fields not set below stay zero, so the clock starts at midnight. It is set only after the
  // reset programs have finished.
  ce::SYSTEMTIME start{};
  start.wYear = 2009;
  start.wMonth = 1;
  start.wDay = 1;
  start.wDayOfWeek = 1;
  ce::SetLocalTime(&start);
  return LumGpsReset();
}
