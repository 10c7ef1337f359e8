/*
 * Wraps a kernel file handle and joins the kernel's 32-bit halves into 64-bit positions and sizes.
 * Open translates mode flags into CreateFile arguments and reports failure through its return
 * value and an optional exception object. A successful Open sets m_bCloseOnDelete, which the
 * destructor requires before it closes the handle; Close resets handle, flag and name together.
 * Reads, writes and seeks share one file pointer, which SetLength moves and then puts back.
 */
#include "mfc/cfile.h"

#include <algorithm>
#include <cstring>

#include "ce/kernel.h"

namespace mfc {

namespace {

// Codes without a case become genericException; Open keeps the raw code beside it in m_lOsError.
int CauseOf(ce::DWORD error) {
  switch (error) {
    case ce::ERROR_FILE_NOT_FOUND:
      return CFileException::fileNotFound;
    case ce::ERROR_PATH_NOT_FOUND:
    case ce::ERROR_INVALID_NAME:
      return CFileException::badPath;
    case ce::ERROR_TOO_MANY_OPEN_FILES:
      return CFileException::tooManyOpenFiles;
    case ce::ERROR_ACCESS_DENIED:
      return CFileException::accessDenied;
    case ce::ERROR_INVALID_HANDLE:
      return CFileException::invalidFile;
    case ce::ERROR_SHARING_VIOLATION:
      return CFileException::sharingViolation;
    case ce::ERROR_DISK_FULL:
      return CFileException::diskFull;
    case ce::ERROR_HANDLE_EOF:
      return CFileException::endOfFile;
    default:
      return CFileException::genericException;
  }
}

}  // namespace

CFile::~CFile() {
  if (m_hFile != ce::INVALID_HANDLE_VALUE && m_bCloseOnDelete) Close();
}

ce::BOOL CFile::Open(const char16_t* fileName, ce::UINT flags, CFileException* error) {
  // Starting from the closed state means a failed open leaves nothing for the destructor to close.
  m_hFile = ce::INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = ce::FALSE;
  m_strFileName = fileName;
  ce::DWORD access = ce::GENERIC_READ;
  // The low two bits choose the access; a value other than modeWrite or modeReadWrite keeps
  // GENERIC_READ.
  switch (flags & 3) {
    case modeWrite:
      access = ce::GENERIC_WRITE;
      break;
    case modeReadWrite:
      access = ce::GENERIC_READ | ce::GENERIC_WRITE;
      break;
    default:
      break;
  }
  ce::DWORD share = 0;  // compatible and exclusive both share nothing
  switch (flags & 0x70) {
    case shareDenyWrite:
      share = ce::FILE_SHARE_READ;
      break;
    case shareDenyRead:
      share = ce::FILE_SHARE_WRITE;
      break;
    case shareDenyNone:
      share = ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE;
      break;
    default:
      break;
  }
  ce::DWORD disposition = ce::OPEN_EXISTING;
  // modeNoTruncate counts only together with modeCreate: the pair gives OPEN_ALWAYS, which keeps
  // existing contents, while modeCreate alone gives CREATE_ALWAYS, which empties an existing file.
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? ce::OPEN_ALWAYS : ce::CREATE_ALWAYS;
  const ce::HANDLE file =
      ce::CreateFile(fileName, access, share, nullptr, disposition, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == ce::INVALID_HANDLE_VALUE) {
    if (error != nullptr) {
      // Fetch the code first, before another call can replace it.
      const ce::DWORD os = ce::GetLastError();
      error->m_lOsError = static_cast<ce::LONG>(os);
      error->m_cause = CauseOf(os);
      error->m_strFileName = fileName;
    }
    return ce::FALSE;
  }
  m_hFile = file;
  m_bCloseOnDelete = ce::TRUE;
  return ce::TRUE;
}

ce::UINT CFile::Read(void* buffer, ce::UINT count) {
  if (count == 0 || buffer == nullptr) return 0;
  ce::DWORD got = 0;
  // A failed read returns 0, the same as end of file.
  if (!ce::ReadFile(m_hFile, buffer, count, &got, nullptr)) return 0;
  return got;
}

ce::BOOL CFile::Write(const void* buffer, ce::UINT count) {
  if (count == 0) return ce::TRUE;
  if (buffer == nullptr) return ce::FALSE;
  ce::DWORD written = 0;
  // A short write counts as failure even if WriteFile itself succeeds.
  return ce::WriteFile(m_hFile, buffer, count, &written, nullptr) && written == count ? ce::TRUE : ce::FALSE;
}

ce::ULONGLONG CFile::Seek(ce::LONGLONG offset, ce::UINT from) {
  // The offset travels in two halves: 0x100000005 gives high = 1 and a low part of 5.
  // SetFilePointer writes the new high half back into high.
  ce::LONG high = static_cast<ce::LONG>(offset >> 32);
  // INVALID_SET_FILE_POINTER is also a legal low half of a large position, so the last error,
  // cleared beforehand, decides whether the call failed.
  ce::SetLastError(ce::NO_ERROR);
  const ce::DWORD low = ce::SetFilePointer(m_hFile, static_cast<ce::LONG>(offset & 0xFFFFFFFF), &high, from);
  if (low == ce::INVALID_SET_FILE_POINTER && ce::GetLastError() != ce::NO_ERROR) return static_cast<ce::ULONGLONG>(-1);
  return (static_cast<ce::ULONGLONG>(static_cast<ce::DWORD>(high)) << 32) | low;
}

ce::ULONGLONG CFile::GetPosition() const {
  ce::LONG high = 0;
  ce::SetLastError(ce::NO_ERROR);
  const ce::DWORD low = ce::SetFilePointer(m_hFile, 0, &high, ce::FILE_CURRENT);
  return (static_cast<ce::ULONGLONG>(static_cast<ce::DWORD>(high)) << 32) | low;
}

ce::ULONGLONG CFile::GetLength() const {
  ce::DWORD high = 0;
  const ce::DWORD low = ce::GetFileSize(m_hFile, &high);
  return (static_cast<ce::ULONGLONG>(high) << 32) | low;
}

ce::BOOL CFile::SetLength(ce::ULONGLONG length) {
  const ce::ULONGLONG position = GetPosition();
  // SetEndOfFile cuts or extends the file at the current pointer, so the pointer has to move there
  // first.
  Seek(static_cast<ce::LONGLONG>(length), begin);
  const ce::BOOL ok = ce::SetEndOfFile(m_hFile);
  // The old position is restored but kept inside the new length: with length 40, position 100
  // becomes 40 and position 10 stays 10.
  Seek(static_cast<ce::LONGLONG>(std::min(position, length)), begin);
  return ok;
}

void CFile::Flush() {
  if (m_hFile != ce::INVALID_HANDLE_VALUE) ce::FlushFileBuffers(m_hFile);
}

void CFile::Close() {
  if (m_hFile != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(m_hFile);
  m_hFile = ce::INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = ce::FALSE;
  m_strFileName.Empty();
}

void CFile::Abort() { Close(); }

ce::BOOL CFile::GetStatus(CFileStatus& status) const {
  status = CFileStatus();
  if (m_hFile == ce::INVALID_HANDLE_VALUE) return ce::FALSE;
  status.m_size = GetLength();
  const size_t n = std::min<size_t>(static_cast<size_t>(m_strFileName.GetLength()), ce::MAX_PATH - 1);
  std::memcpy(status.m_szFullName, m_strFileName.GetString(), n * sizeof(char16_t));
  ce::WIN32_FIND_DATA found{};
  // Attributes and times come from a search by name, not from the handle. If the search finds
  // nothing they keep their defaults, and the call still returns TRUE.
  const ce::HANDLE find = ce::FindFirstFile(m_strFileName.GetString(), &found);
  if (find != ce::INVALID_HANDLE_VALUE) {
    ce::FindClose(find);
    status.m_attribute = static_cast<ce::BYTE>(found.dwFileAttributes);
    status.m_ctime = found.ftCreationTime;
    status.m_atime = found.ftLastAccessTime;
    status.m_mtime = found.ftLastWriteTime;
  }
  return ce::TRUE;
}

CString CFile::GetFileName() const {
  // ReverseFind gives -1 when a separator is absent, so a bare name starts at -1 + 1 = 0 and is
  // returned whole. For "a\b.txt" the larger index is 1 and the name starts at 2.
  const int slash = std::max(m_strFileName.ReverseFind(u'\\'), m_strFileName.ReverseFind(u'/'));
  return m_strFileName.Mid(slash + 1);
}

}  // namespace mfc
