#include "app_shell/lumapilib/registry_backup_file.h"

#include "app_shell/lumapilib/lumapi.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace {

mfc::CString BackupPath() {
  mfc::CString folder;
  LumCurrentDir(folder, nullptr);
  return folder + u"RegBack.fdf";
}

}  // namespace

bool Backup_File_Write(const RegistryBackupRecord& record) {
  const mfc::CString path = BackupPath();
  const mfc::CString temp = path + u".tmp";
  const RegistryBackupBytes bytes = Backup_Record_Encode(record);
  const ce::HANDLE file = ce::CreateFile(temp, ce::GENERIC_WRITE, ce::FILE_SHARE_WRITE, nullptr, ce::CREATE_ALWAYS,
                                         ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == ce::INVALID_HANDLE_VALUE) return false;
  ce::DWORD written = 0;
  const bool ok = ce::WriteFile(file, bytes.data(), kRegistryBackupSize, &written, nullptr) &&
                  written == kRegistryBackupSize && ce::FlushFileBuffers(file);
  ce::CloseHandle(file);
  if (!ok) {
    ce::DeleteFile(temp);
    return false;
  }
  // Either the old file or the new one, never a short one and never none: the new file
  // replaces the old in one step, and a failed rename leaves the old as it was.
  if (!ce::MoveFileEx(temp, path, ce::MOVEFILE_REPLACE_EXISTING)) {
    ce::DeleteFile(temp);
    return false;
  }
  return true;
}

bool Backup_File_Read(RegistryBackupRecord* record) {
  const mfc::CString path = BackupPath();
  const ce::HANDLE file =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (file == ce::INVALID_HANDLE_VALUE) return false;
  RegistryBackupBytes bytes{};
  ce::DWORD read = 0;
  const ce::DWORD size = ce::GetFileSize(file, nullptr);
  const bool ok = size == kRegistryBackupSize &&
                  ce::ReadFile(file, bytes.data(), kRegistryBackupSize, &read, nullptr) && read == kRegistryBackupSize;
  ce::CloseHandle(file);
  // A damaged file is said and left: the settings the device has stand.
  if (!ok) {
    ce::NKDbgPrintfW(u"LumApi: %s is %u bytes, not %u: damaged, settings not restored\r\n", path.GetString(), size,
                     static_cast<unsigned>(kRegistryBackupSize));
    return false;
  }
  // The file has no checksum; a block the flash lost reads as zeros, which no saved settings
  // are (the time zone alone never is).
  bool zero = true;
  for (const uint8_t b : bytes) zero = zero && b == 0;
  if (zero) {
    ce::NKDbgPrintfW(u"LumApi: %s holds only zero bytes: damaged, settings not restored\r\n", path.GetString());
    return false;
  }
  *record = Backup_Record_Decode(bytes);
  if (record->calibrationLength > kCalibrationBytes) {
    ce::NKDbgPrintfW(u"LumApi: %s gives a calibration of %u bytes, beyond %u: damaged, settings not restored\r\n",
                     path.GetString(), record->calibrationLength, static_cast<unsigned>(kCalibrationBytes));
    return false;
  }
  return true;
}
