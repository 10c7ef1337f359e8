// The module's files opened on the device's file system: a C stream over the platform's
// file handle, so that the module's block reads and writes reach the device's storage.
#pragma once

#include <cstdio>

// Opener for OrbFileOpener: path in 8-bit characters ("\ORB.BIN"), mode as fopen's.
std::FILE* Orb_Open_Device_File(void* user, const char* path, const char* mode);
