// Writing: the file is copied line by line into "path.tmp" with the change, then copied back.
#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/lumapilib/profile/profile_file.h"
#include "ce/kernel.h"

namespace {

// Copies the lines of the named section after its header, replacing (or dropping) the key's
// first line, and writes the entry at the section's end when it was not written yet.
// Returns true when the section ended at another section's header (now in file->line).
bool RewriteSection(CProfileFile* file, ce::LPCWSTR key, ce::LPCWSTR value) {
  bool written = false;
  bool atHeader = false;
  while (ProfileFileReadLine(file)) {
    if (ProfileLineIsSection(file->line)) {
      atHeader = true;
      break;
    }
    const ce::WCHAR* v = nullptr;
    ce::DWORD n = 0;
    if (ProfileLineIsComment(file->line)) {
      ProfileLineCopyToOutput(file);
    } else if (!written && ProfileLineGetValue(file->line, key, &v, &n, file->separator)) {
      ProfileFileWriteEntry(file, nullptr, key, value);
      written = true;
    } else if (key != nullptr) {
      ProfileLineCopyToOutput(file);
    }
  }
  if (!written) ProfileFileWriteEntry(file, nullptr, key, value);
  return atHeader;
}

}  // namespace

ce::BOOL ProfileWriteString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPCWSTR value, ce::LPCWSTR path) {
  if (path == nullptr) return 0;
  if (section == nullptr) return 1;
  CProfileFile file;
  ProfileFileInit(&file);
  ce::DWORD attributes = 0;
  ProfileFileOpen(&file, path, true, &attributes);
  if (file.output == ce::INVALID_HANDLE_VALUE) {  // no temporary file: nothing can be written
    ProfileFileClose(&file, false);
    return 0;
  }
  if (attributes & kProfileRomAttributes) {
    ProfileReportError(__LINE__, u"WritePrivateProfileString: Unable to write to %s - in ROM\n", file.path.c_str());
    ProfileFileClose(&file, false);
    return 0;
  }
  bool found = false;
  bool pending = ProfileFileReadLine(&file);
  while (pending) {
    if (!found && ProfileLineIsSectionNamed(file.line, section)) {
      found = true;
      if (key != nullptr) ProfileLineCopyToOutput(&file);
      pending = RewriteSection(&file, key, value);
      continue;
    }
    ProfileLineCopyToOutput(&file);
    pending = ProfileFileReadLine(&file);
  }
  if (!found && key != nullptr && value != nullptr) ProfileFileWriteEntry(&file, section, key, value);
  return ProfileFileClose(&file) ? 1 : 0;
}
