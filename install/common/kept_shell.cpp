#include "install/common/kept_shell.h"

#include "ce/files.h"
#include "install/common/delete_tree.h"

namespace install {
namespace {

bool Exists(const char16_t* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

// `folder` replaced by `kept`: what is at `folder` is removed, then `kept` renamed to it.
void PutBack(const char16_t* kept, const char16_t* folder) {
  if (Exists(folder)) DeleteTree(folder);
  ce::MoveFile(kept, folder);
}

// The shell's program kept aside: dropped when a new one is in place, else put back.
void SettleKeptShellProgram() {
  if (!Exists(kKeptShellProgram)) return;
  if (Exists(kShellProgram)) {
    ce::SetFileAttributes(kKeptShellProgram, ce::FILE_ATTRIBUTE_NORMAL);
    ce::DeleteFile(kKeptShellProgram);
  } else {
    ce::MoveFile(kKeptShellProgram, kShellProgram);
  }
}

}  // namespace

bool InstallationUnderWay() { return Exists(kKeptShellFolder); }

bool KeepShellProgramAside() {
  ce::SetFileAttributes(kShellProgram, ce::FILE_ATTRIBUTE_NORMAL);
  if (Exists(kKeptShellProgram) && !ce::DeleteFile(kKeptShellProgram)) return false;
  return ce::MoveFile(kShellProgram, kKeptShellProgram) != ce::FALSE;
}

bool KeepShellAside(bool withDtv) {
  if (InstallationUnderWay()) {
    // The shell kept by the earlier attempt is the old one; what it installed goes.
    if (withDtv && !Exists(kKeptDtvFolder) && Exists(kDtvFolder)) ce::MoveFile(kDtvFolder, kKeptDtvFolder);
    if (withDtv && Exists(kDtvFolder)) DeleteTree(kDtvFolder);
    if (Exists(kShellFolder)) DeleteTree(kShellFolder);
    return true;
  }
  if (withDtv && Exists(kDtvFolder)) {
    if (Exists(kKeptDtvFolder)) DeleteTree(kKeptDtvFolder);  // left by a finished installation
    if (!ce::MoveFile(kDtvFolder, kKeptDtvFolder)) return false;
  }
  if (!Exists(kShellFolder)) return true;  // nothing installed yet
  return ce::MoveFile(kShellFolder, kKeptShellFolder) != ce::FALSE;
}

void DropKeptShell() {
  if (Exists(kKeptShellFolder)) ce::MoveFile(kKeptShellFolder, kDroppedShellFolder);
  if (Exists(kKeptDtvFolder)) DeleteTree(kKeptDtvFolder);
  if (Exists(kDroppedShellFolder)) DeleteTree(kDroppedShellFolder);
  SettleKeptShellProgram();
}

void BringBackKeptShell() {
  if (InstallationUnderWay()) {
    if (Exists(kKeptDtvFolder)) PutBack(kKeptDtvFolder, kDtvFolder);
    PutBack(kKeptShellFolder, kShellFolder);
  }
  // A digital-TV folder kept without a shell kept: the power went between the two renames
  // (no new folder yet) or while the finished installation removed it.
  if (Exists(kKeptDtvFolder)) {
    if (Exists(kDtvFolder)) {
      DeleteTree(kKeptDtvFolder);
    } else {
      ce::MoveFile(kKeptDtvFolder, kDtvFolder);
    }
  }
  if (Exists(kDroppedShellFolder)) DeleteTree(kDroppedShellFolder);
  SettleKeptShellProgram();
}

}  // namespace install
