// CFile: a file of the device through the platform's file calls, with its handle,
// close-on-delete flag and name, as derived file classes expect.
#pragma once

#include "ce/files.h"
#include "mfc/cstring.h"

namespace mfc {

struct CFileException {
  enum Cause : int {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  int m_cause = none;
  ce::LONG m_lOsError = 0;
  CString m_strFileName;
};

struct CFileStatus {
  ce::FILETIME m_ctime{};
  ce::FILETIME m_mtime{};
  ce::FILETIME m_atime{};
  ce::ULONGLONG m_size = 0;
  ce::BYTE m_attribute = 0;
  char16_t m_szFullName[ce::MAX_PATH] = {};
};

class CFile {
 public:
  enum OpenFlags : ce::UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : ce::UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  explicit CFile(ce::HANDLE file) : m_hFile(file) {}
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // False when the file cannot be opened; error (when given) then holds the cause.
  virtual ce::BOOL Open(const char16_t* fileName, ce::UINT openFlags, CFileException* error = nullptr);
  virtual ce::UINT Read(void* buffer, ce::UINT count);
  // Writes everything or reports FALSE (the framework's version throws instead).
  virtual ce::BOOL Write(const void* buffer, ce::UINT count);
  virtual ce::ULONGLONG Seek(ce::LONGLONG offset, ce::UINT from);
  virtual ce::ULONGLONG GetLength() const;
  virtual ce::ULONGLONG GetPosition() const;
  virtual ce::BOOL SetLength(ce::ULONGLONG length);
  virtual void Flush();
  virtual void Close();
  virtual void Abort();
  void SeekToBegin() { Seek(0, begin); }
  ce::ULONGLONG SeekToEnd() { return Seek(0, end); }
  ce::BOOL GetStatus(CFileStatus& status) const;
  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;

  ce::HANDLE m_hFile = ce::INVALID_HANDLE_VALUE;
  ce::BOOL m_bCloseOnDelete = ce::FALSE;
  CString m_strFileName;
};

}  // namespace mfc
