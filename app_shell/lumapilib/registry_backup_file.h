// "RegBack.fdf" beside the calling program: written through a temporary file, read whole.
#pragma once

#include "app_shell/lumapilib/registry_backup_record.h"

// False when the file cannot be written; an old file then stays as it was.
bool Backup_File_Write(const RegistryBackupRecord& record);
// False when the file is missing, not exactly one record long, or its calibration length
// is beyond its 200 bytes.
bool Backup_File_Read(RegistryBackupRecord* record);
