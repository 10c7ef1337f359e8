// An open INI file: its whole text as UTF-16, read line by line, and the temporary file
// ("path.tmp") that a rewrite copies it into.
#pragma once

#include <cstdint>
#include <string>

#include "app_shell/lumapilib/profile/profile_line.h"
#include "ce/types.h"

// Attribute bits of a file in ROM (in ROM, ROM module).
inline constexpr ce::DWORD kProfileRomAttributes = 0x2040;

struct CProfileFile {
  std::u16string path;
  std::u16string text;  // the file as UTF-16, without its byte-order mark
  ce::DWORD utf16 = 0;  // 1 when the file began with FF FE
  size_t position = 0;
  CProfileLine line;
  std::u16string tempPath;  // path + ".tmp"; empty when the file is only read
  ce::HANDLE output = ce::INVALID_HANDLE_VALUE;
  bool writeFailed = false;  // a write to the temporary file failed or fell short
  ce::WCHAR separator = u'=';
};

// Paths with a backslash stay as given; a bare name goes to "\windows\".
std::u16string ProfileResolvePath(const ce::WCHAR* path);

void ProfileFileInit(CProfileFile* file);
// Reads the file; with rewrite, first creates the temporary file. attributes (may be null)
// receives the file's attributes. False when the file cannot be read (a rewrite then still
// holds its temporary file and an empty text).
bool ProfileFileOpen(CProfileFile* file, const ce::WCHAR* path, bool rewrite, ce::DWORD* attributes);
// The next line into file->line; false at the end of the text.
bool ProfileFileReadLine(CProfileFile* file);
// Ends a rewrite (keep: copy the temporary file over the file) and frees the text. True when
// the file now holds the rewrite; after a failed write the file stays as it was.
bool ProfileFileClose(CProfileFile* file, bool keep = true);
// Writes the current line, from its first non-blank character, and CR LF.
void ProfileLineCopyToOutput(CProfileFile* file);
// With both key and value: "[section]" CR LF when a section is given, then key=value CR LF.
void ProfileFileWriteEntry(CProfileFile* file, const ce::WCHAR* section, const ce::WCHAR* key, const ce::WCHAR* value);

// "ERROR: <module> line <n>: " followed by the message, on the kernel debug output.
void ProfileReportError(int line, const char16_t* format, const char16_t* argument, ce::DWORD code = 0);
