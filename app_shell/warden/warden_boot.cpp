// Warden's boot sequence and the engine files it copies.
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/warden_dialog.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/audio.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/storage.h"
#include "ce/systime.h"

namespace warden {
namespace {

constexpr ce::DWORD kStoreBytes = 4608000;
constexpr const char16_t* kModelFile = u"ORBT000A";
// Each orbit store travels with its journal: a journal completes the copy of the store it was
// written for, and no other. Where the store stays as it was (the source holds none), its
// journal stays beside it for the engine's own recovery.
struct JournaledStore {
  const char16_t* store;
  const char16_t* journal;
};
constexpr JournaledStore kJournaledStores[] = {{u"ARC.bin", u"ARC.JNL"}, {u"ORB.bin", u"ORB.JNL"}};

}  // namespace

void CWardenDlg::CopyEngineFiles(bool toRoot, bool withStore) {
  const std::u16string folder = shell::OwnFolder();
  // Whether the destination's file was replaced by a whole copy.
  auto copy = [&](const char16_t* name) {
    const std::u16string inFolder = folder + name;
    const std::u16string inRoot = std::u16string(u"\\") + name;
    const std::u16string& from = toRoot ? inFolder : inRoot;
    const std::u16string& to = toRoot ? inRoot : inFolder;
    if (ce::GetFileAttributes(from.c_str()) == ce::INVALID_FILE_ATTRIBUTES) return false;
    // The copy replaces the destination only when whole: the power may go at any point of a
    // suspend, and the folder's copy is the one that outlives it.
    const std::u16string temp = to + u".new";
    const bool copied = ce::CopyFile(from.c_str(), temp.c_str(), ce::FALSE) &&
                        ce::MoveFileEx(temp.c_str(), to.c_str(), ce::MOVEFILE_REPLACE_EXISTING);
    if (!copied) ce::DeleteFile(temp.c_str());
    return copied;
  };
  if (withStore) copy(u"nvqgps.dat");
  copy(kModelFile);
  for (const JournaledStore& s : kJournaledStores) {
    if (!copy(s.store)) continue;  // the destination's store and journal stay together
    // The destination's store is the source's now: so is its journal, or it has none.
    if (!copy(s.journal)) ce::DeleteFile(((toRoot ? std::u16string(u"\\") : folder) + s.journal).c_str());
  }
}

void CWardenDlg::RunBootSequence() {
  ApplyBootConfiguration();
  ce::CreateDirectory(u"\\MyFlashDisk\\Photos", nullptr);
  ce::CreateDirectory(u"\\MyFlashDisk\\Music", nullptr);
  lumApi_.RestoreRegistry();
  if (WardenGetFlag(u"HW_Sku") != 2) ApplyFm(true);
  if (!shell::WindowExists(shell::kTitleStartdeck)) Start(u"Startdeck.exe");
  for (int i = 0; i < 3; ++i) {
    ce::DWORD storePages = 0, ramPages = 0, pageSize = 0;
    ce::GetSystemMemoryDivision(&storePages, &ramPages, &pageSize);
    if (pageSize != 0) ce::SetSystemMemoryDivision(kStoreBytes / pageSize);
    ce::Sleep(i < 2 ? 200 : 100);
  }
  ce::SYSTEMTIME now{};
  ce::GetLocalTime(&now);
  CopyEngineFiles(true, now.wYear > 2008);
  BusyCursor(true);
  if (ReadDword(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status") != 1) {
    Start(u"Positor.exe");
    ce::Sleep(1000);
  }
  if (bluetoothEnabled_) {
    Start(u"Phonedeck.exe");
    ce::Sleep(1000);
    Start(u"Contacts.exe");
  }
  if (WardenGetFlag(u"REG_ENABLE_PLAYSOUND") != 0) {
    ce::PlaySound(u"\\ShellDisk\\Shell\\wakeup.wav", nullptr, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NODEFAULT);
  }
}

}  // namespace warden
