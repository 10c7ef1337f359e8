#include "install/common/kept_shell.h"

#include <string>
#include <vector>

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

// Every file under `from` that `to` lacks is copied there, folders made as needed.
void CopyMissing(const std::u16string& from, const std::u16string& to) {
  for (const auto& [name, isFolder] : FolderEntries(from)) {
    const std::u16string source = from + u"\\" + name;
    const std::u16string target = to + u"\\" + name;
    if (isFolder) {
      if (!Exists(target.c_str())) ce::CreateDirectory(target.c_str(), nullptr);
      CopyMissing(source, target);
    } else if (!Exists(target.c_str())) {
      ce::CopyFile(source.c_str(), target.c_str(), ce::TRUE);
    }
  }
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
  // A video-player folder kept aside already is the old one (an earlier attempt set it aside),
  // unless a finished installation was removing it (its files are in the new folder): the
  // folder in its place is then a half installed one, or holds no more than a start wrote there.
  if (Exists(kKeptVideoFolder) && Exists(kDroppedShellFolder)) DeleteTree(kKeptVideoFolder);
  if (Exists(kKeptVideoFolder)) {
    if (Exists(kVideoFolder)) DeleteTree(kVideoFolder);
  } else if (Exists(kVideoFolder) && Exists(kShellFolder) && !InstallationUnderWay()) {
    // Only beside a shell kept aside (the sign of the installation); when it cannot be moved,
    // it is installed over.
    ce::MoveFile(kVideoFolder, kKeptVideoFolder);
  }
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

void CopyKeptPlayerFiles() {
  if (!Exists(kKeptVideoFolder)) return;
  if (!Exists(kVideoFolder)) {
    ce::MoveFile(kKeptVideoFolder, kVideoFolder);
    return;
  }
  CopyMissing(kKeptVideoFolder, kVideoFolder);
}

void DropKeptShell() {
  if (Exists(kKeptShellFolder)) ce::MoveFile(kKeptShellFolder, kDroppedShellFolder);
  if (Exists(kKeptDtvFolder)) DeleteTree(kKeptDtvFolder);
  if (Exists(kKeptVideoFolder)) DeleteTree(kKeptVideoFolder);
  if (Exists(kDroppedShellFolder)) DeleteTree(kDroppedShellFolder);
  SettleKeptShellProgram();
}

void BringBackKeptShell() {
  if (InstallationUnderWay()) {
    if (Exists(kKeptDtvFolder)) PutBack(kKeptDtvFolder, kDtvFolder);
    if (Exists(kKeptVideoFolder)) PutBack(kKeptVideoFolder, kVideoFolder);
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
  // A video-player folder kept without a shell kept: a finished installation was removing it
  // (the shell it dropped is still there), or the power went before the shell was set aside.
  if (Exists(kKeptVideoFolder)) {
    if (Exists(kDroppedShellFolder)) {
      DeleteTree(kKeptVideoFolder);
    } else {
      PutBack(kKeptVideoFolder, kVideoFolder);
    }
  }
  if (Exists(kDroppedShellFolder)) DeleteTree(kDroppedShellFolder);
  SettleKeptShellProgram();
}

}  // namespace install
