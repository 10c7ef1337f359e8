/*
 * Reads an INI file whole into memory, hands out its lines one at a time and, for a change, builds
 * the new contents in a temporary file beside it. The order is init, open, then reading lines
 * while copying them or writing entries, then close. Output keeps the encoding found on opening,
 * including the byte-order mark. The first failed write is remembered in the file object, later
 * writes are then skipped, and close throws the temporary file away. The original is not touched
 * before close replaces it.
 */
#include "app_shell/lumapilib/profile/profile_file.h"

#include <string_view>
#include <vector>

#include "ce/codepage.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace {

constexpr const char16_t* kModuleName = u"profile.cpp";
constexpr size_t kMaxPath = ce::MAX_PATH - 1;  // characters of a path without its terminator

size_t WideLength(const ce::WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void WriteBytes(CProfileFile* file, const void* data, size_t size) {
  // Without an output file this does nothing, so the same code serves files opened only for
  // reading. A short write, as on a full disk, counts as a failure too.
  if (file->output == ce::INVALID_HANDLE_VALUE || size == 0 || file->writeFailed) return;
  ce::DWORD written = 0;
  if (!ce::WriteFile(file->output, data, static_cast<ce::DWORD>(size), &written, nullptr) || written != size) {
    file->writeFailed = true;
    ProfileReportError(__LINE__, u"Could not write output file: %s, err %d\n", file->tempPath.c_str(),
                       ce::GetLastError());
  }
}

// Text in the file's encoding: UTF-16 little-endian, or the default code page.
void WriteText(CProfileFile* file, std::u16string_view text) {
  if (text.empty()) return;
  if (file->utf16) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    // The low byte goes first whatever the processor's own order: U+0041 becomes 41 00.
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    WriteBytes(file, bytes.data(), bytes.size());
    return;
  }
  const int length = static_cast<int>(text.size());
  // The first call only measures. The explicit length leaves out a terminator, so no NUL gets into
  // the file.
  const int needed = ce::WideCharToMultiByte(ce::CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  std::string bytes(static_cast<size_t>(needed), '\0');
  ce::WideCharToMultiByte(ce::CP_ACP, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
  WriteBytes(file, bytes.data(), bytes.size());
}

// 8-bit text up to its first NUL, converted with the default code page.
bool DecodeAnsi(const std::vector<char>& bytes, size_t count, std::u16string* text) {
  size_t n = 0;
  while (n < count && bytes[n] != 0) ++n;
  text->clear();
  // Empty text is a success. It must return here, as the conversion reports zero length as an
  // error.
  if (n == 0) return true;
  const int needed = ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), static_cast<int>(n), nullptr, 0);
  if (needed <= 0) return false;
  text->resize(static_cast<size_t>(needed));
  return ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), static_cast<int>(n), text->data(), needed) == needed;
}

}  // namespace

// Both values are always passed, and a format may use only the first. The caller's GetLastError()
// is evaluated before this function prints, so the printing cannot change it.
void ProfileReportError(int line, const char16_t* format, const char16_t* argument, ce::DWORD code) {
  ce::NKDbgPrintfW(u"ERROR: %s line %d: ", kModuleName, line);
  ce::NKDbgPrintfW(format, argument, code);
}

std::u16string ProfileResolvePath(const ce::WCHAR* path) {
  std::u16string p(path);
  // One backslash anywhere keeps the path as given: "a.ini" becomes "\windows\a.ini", while
  // "sub\a.ini" stays.
  if (p.find(u'\\') != std::u16string::npos) return p;
  return u"\\windows\\" + p;
}

// Needed before each open: ProfileFileOpen sets utf16 only when it finds a mark, and does not
// reset it. The invalid output handle is what tells the other functions that there is no temporary
// file.
void ProfileFileInit(CProfileFile* file) {
  file->text.clear();
  file->utf16 = 0;
  file->position = 0;
  file->line = CProfileLine{};
  file->tempPath.clear();
  file->output = ce::INVALID_HANDLE_VALUE;
  file->writeFailed = false;
  file->separator = u'=';
}

// The output is created before the input is opened, so a later failure returns false with the
// temporary file still open. ProfileFileClose with keep false then closes and deletes it.
bool ProfileFileOpen(CProfileFile* file, const ce::WCHAR* path, bool rewrite, ce::DWORD* attributes) {
  file->position = 0;
  if (path == nullptr) return false;
  file->path = ProfileResolvePath(path);
  // Longer paths do not fit the device's path buffers: refused rather than cut to another name.
  if (file->path.size() > kMaxPath) return false;
  if (rewrite) {
    if (attributes) *attributes = 0;
    file->tempPath = file->path + u".tmp";
    // ".tmp" adds four characters, so the longest path that can be rewritten is four shorter than
    // the longest that can be read.
    if (file->tempPath.size() > kMaxPath) {
      file->tempPath.clear();
      return false;
    }
    file->output = ce::CreateFile(file->tempPath.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                  ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file->output == ce::INVALID_HANDLE_VALUE) {
      ProfileReportError(__LINE__, u"Could not open output file: %s\n", file->tempPath.c_str());
      file->tempPath.clear();
      return false;
    }
  }
  ce::HANDLE in = ce::CreateFile(file->path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING,
                                 ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == ce::INVALID_HANDLE_VALUE) {
    ProfileReportError(__LINE__, u"CreateFile failed on INI file: %s, err %d\n", file->path.c_str(),
                       ce::GetLastError());
    ce::MessageBox(nullptr, u"CreateFile failed on INI file", nullptr, ce::MB_OK);
    return false;
  }
  ce::BY_HANDLE_FILE_INFORMATION info{};
  if (!ce::GetFileInformationByHandle(in, &info)) {
    ce::CloseHandle(in);
    ProfileReportError(__LINE__, u"GetFileInformationByHandle failed on INI file: %s\n", file->path.c_str());
    return false;
  }
  if (attributes) *attributes = info.dwFileAttributes;
  if (info.nFileSizeHigh != 0) {  // far beyond any INI file
    ce::CloseHandle(in);
    return false;
  }
  ce::DWORD size = info.nFileSizeLow;
  // Rounds an odd size up so that the text is read in whole 16-bit units; the buffer below is
  // zeroed and two bytes longer.
  size += size & 1;
  if (size >= 2) {
    uint8_t mark[2] = {0, 0};
    ce::DWORD got = 0;
    ce::ReadFile(in, mark, 2, &got, nullptr);
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
      file->utf16 = 1;
      size -= 2;
      // Written before anything else, so the new file begins with the same mark.
      WriteBytes(file, mark, 2);
    } else {
      // No mark: these two bytes are already text and must be read again.
      ce::SetFilePointer(in, 0, nullptr, ce::FILE_BEGIN);
    }
  }
  if (size == 0) {
    ce::CloseHandle(in);
    return true;
  }
  std::vector<char> bytes;
  try {
    bytes.assign(static_cast<size_t>(size) + 2, '\0');
  } catch (const std::bad_alloc&) {
    ce::CloseHandle(in);
    return false;
  }
  ce::DWORD got = 0;
  ce::ReadFile(in, bytes.data(), size, &got, nullptr);
  ce::CloseHandle(in);
  if (file->utf16) {
    // An odd count gets a zero high byte: 5 bytes read give (5 + 1) / 2 = 3 units.
    file->text.resize((got + 1) / 2);
    for (size_t i = 0; i < file->text.size(); ++i) {
      file->text[i] =
          static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return true;
  }
  return DecodeAnsi(bytes, got, &file->text);
}

// A line ends at CR LF, a lone CR or a lone LF, and the last line needs no ending. "a=1\r\n\r\nb"
// gives "a=1", an empty line and "b". An empty line still moves the position past its ending, so
// next equals start only at the end of the text.
bool ProfileFileReadLine(CProfileFile* file) {
  const std::u16string& t = file->text;
  const size_t start = file->position;
  size_t end = start;
  while (end < t.size() && t[end] != u'\r' && t[end] != u'\n') ++end;
  size_t next = end;
  if (next < t.size() && t[next] == u'\r') ++next;
  if (next < t.size() && t[next] == u'\n') ++next;
  if (next == start) return false;
  ProfileLineSet(&file->line, t.data() + start, static_cast<ce::DWORD>(end - start), static_cast<uint8_t>(file->utf16));
  file->position = next;
  return true;
}

// True means that the file was replaced; closing a file opened only for reading returns false as
// well.
bool ProfileFileClose(CProfileFile* file, bool keep) {
  bool kept = false;
  if (file->output != ce::INVALID_HANDLE_VALUE) {
    // The output was opened without sharing, so it must be closed before the move. A failed close
    // counts like a failed write.
    const bool closed = ce::CloseHandle(file->output) != 0;
    file->output = ce::INVALID_HANDLE_VALUE;
    // A short temporary file never replaces the file; a whole one replaces it in one step, so
    // a failure leaves the old file as it was.
    if (keep && closed && !file->writeFailed)
      kept = ce::MoveFileEx(file->tempPath.c_str(), file->path.c_str(), ce::MOVEFILE_REPLACE_EXISTING) != 0;
    if (!kept) ce::DeleteFile(file->tempPath.c_str());
  }
  file->tempPath.clear();
  file->text.clear();
  file->text.shrink_to_fit();
  file->writeFailed = false;
  return kept;
}

// Each copied line ends in CR LF whatever ending it had, so a rewrite also evens out lone LF
// endings and completes a last line that had none.
void ProfileLineCopyToOutput(CProfileFile* file) {
  if (file->line.text != nullptr) WriteText(file, std::u16string_view(file->line.text, file->line.length));
  WriteText(file, u"\r\n");
}

// With a section it starts a new one by writing the header first; with null it adds the entry at
// the current place. "Navigation", "ResetPath" and "x" give the lines "[Navigation]" and
// "ResetPath=x". A null key or value writes nothing, not even the header.
void ProfileFileWriteEntry(CProfileFile* file, const ce::WCHAR* section, const ce::WCHAR* key, const ce::WCHAR* value) {
  if (key == nullptr || value == nullptr) return;
  if (section != nullptr) {
    std::u16string header = u"[";
    header.append(section, WideLength(section));
    header += u"]\r\n";
    WriteText(file, header);
  }
  std::u16string entry(key, WideLength(key));
  entry += file->separator;
  entry.append(value, WideLength(value));
  entry += u"\r\n";
  WriteText(file, entry);
}
