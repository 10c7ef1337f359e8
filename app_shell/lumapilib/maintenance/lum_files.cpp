// Programs and files: start a program, delete, copy and test files and folders. Paths have
// no fixed length.
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/windows.h"

namespace {

// Puts in a backslash without looking at the end of folder: "\A" and "b" give "\A\b". Callers pass
// the folder without a trailing one.
std::u16string Join(const char16_t* folder, const char16_t* name) { return std::u16string(folder) + u"\\" + name; }

// Compares whole names, so a real file such as ".x" is not skipped. Without this test a recursive
// walk could enter the folder itself or its parent.
bool IsDotEntry(const ce::WCHAR* name) {
  return (name[0] == u'.' && name[1] == u'\0') || (name[0] == u'.' && name[1] == u'.' && name[2] == u'\0');
}

// Tests by opening, so a file that exists but cannot be opened for shared reading counts as
// absent.
bool CanOpenForReading(const char16_t* path) {
  const ce::HANDLE f =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (f == ce::INVALID_HANDLE_VALUE) return false;
  ce::CloseHandle(f);
  return true;
}

}  // namespace

// A non-empty result is an open process handle that the caller must close, also after waiting. The
// wait has no time limit. An empty handle means that the file could not be opened or the start
// failed.
ce::HANDLE LumExecuteFile(const char16_t* path, ce::BOOL wait) {
  if (path == nullptr || !CanOpenForReading(path)) return ce::HANDLE{};
  ce::SHELLEXECUTEINFO info{};
  info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = path;
  info.nShow = ce::SW_SHOWNORMAL;
  if (!ce::ShellExecuteEx(&info)) return ce::HANDLE{};
  if (wait && info.hProcess) ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
  return info.hProcess;
}

// The layer's listings report a link as what it is inside the device root and never lead
// out of it, so the walk stays inside the folder it was given.
ce::BOOL LumDeleteDirectory(const char16_t* folder) {
  if (folder == nullptr) return ce::FALSE;
  const std::u16string pattern = Join(folder, u"*.*");
  ce::WIN32_FIND_DATA found{};
  const ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &found);
  if (find != ce::INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue goes to the condition, so FindNextFile still moves on to the
      // next entry.
      if (IsDotEntry(found.cFileName)) continue;
      const std::u16string path = Join(folder, found.cFileName);
      if ((found.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // RemoveDirectory succeeds only on an empty folder; when it fails, the recursive call
        // empties the folder and removes it.
        if (!ce::RemoveDirectory(path.c_str())) LumDeleteDirectory(path.c_str());
      } else {
        ce::DeleteFile(path.c_str());
      }
    } while (ce::FindNextFile(find, &found));
    ce::FindClose(find);
  }
  // Single failures inside the loop are not reported. Anything left behind makes this last removal
  // fail, so its result speaks for the whole tree.
  return ce::RemoveDirectory(folder) ? ce::TRUE : ce::FALSE;
}

ce::BOOL LumDeleteFiles(const char16_t* folder, const char16_t* name) {
  if (folder == nullptr || name == nullptr) return ce::FALSE;
  const std::u16string path = Join(folder, name);
  ce::WIN32_FIND_DATA found{};
  const ce::HANDLE find = ce::FindFirstFile(path.c_str(), &found);
  if (find == ce::INVALID_HANDLE_VALUE) return ce::FALSE;
  ce::FindClose(find);
  // DeleteFile refuses a read-only file, so the attribute is cleared first.
  if ((found.dwFileAttributes & ce::FILE_ATTRIBUTE_READONLY) != 0) {
    ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL);
  }
  ce::DeleteFile(path.c_str());
  // TRUE tells that the name was found; the outcome of the delete is not part of the result.
  return ce::TRUE;
}

// The pattern filters folder names as well as file names: with "*.txt" a subfolder "sub" is not
// listed and so not entered, even with recurse set. The target folder itself must already exist,
// as only subfolders are created here.
ce::BOOL LumCopyDirectoryFiles(const char16_t* source, const char16_t* target, const char16_t* pattern,
                               ce::BOOL recurse) {
  if (source == nullptr || target == nullptr || pattern == nullptr) return ce::FALSE;
  const std::u16string listing = Join(source, pattern);
  ce::WIN32_FIND_DATA found{};
  const ce::HANDLE find = ce::FindFirstFile(listing.c_str(), &found);
  if (find == ce::INVALID_HANDLE_VALUE) return ce::FALSE;
  do {
    if (IsDotEntry(found.cFileName)) continue;
    const std::u16string from = Join(source, found.cFileName);
    const std::u16string to = Join(target, found.cFileName);
    if ((found.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (recurse) {
        ce::CreateDirectory(to.c_str(), nullptr);
        // The result is ignored on purpose of the walk: a subfolder without a match returns FALSE,
        // and the copy goes on with the next entry.
        LumCopyDirectoryFiles(from.c_str(), to.c_str(), pattern, recurse);
      }
    } else {
      // The last argument, FALSE, lets the copy overwrite an existing file.
      ce::CopyFile(from.c_str(), to.c_str(), ce::FALSE);
    }
  } while (ce::FindNextFile(find, &found));
  ce::FindClose(find);
  return ce::TRUE;
}

ce::BOOL LumCheckIfFileExist(const char16_t* path) {
  return path != nullptr && CanOpenForReading(path) ? ce::TRUE : ce::FALSE;
}
