// "RegBack.fdf" beside the calling program: written through a temporary file, read whole.
#pragma once

#include "app_shell/lumapilib/registry_backup_record.h"

// False when the file cannot be written; an old file then stays as it was.
bool Backup_File_Write(const RegistryBackupRecord& record);
// False when the file is missing, or damaged (not exactly one record long, only zero bytes,
// or a calibration length beyond its 200 bytes), which the debug output then says.
bool Backup_File_Read(RegistryBackupRecord* record);
