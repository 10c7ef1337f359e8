// INI files of the shell: read a value by section and key, list a section's keys, and write
// or delete a value. Files are UTF-16 with a byte-order mark or 8-bit text in the device's
// code page; a bare file name is looked for in "\windows\". Sizes count characters,
// terminator included.
#pragma once

#include "ce/types.h"

// The value of key in section, cut to size - 1 characters; without a key (null) the list of
// the section's key names, each terminated, ended by one more terminator. Returns the
// characters copied (for a list: up to its final terminator); 0 when the file, the section
// or the key is missing, the value is empty, or size is 0.
ce::DWORD ProfileQueryString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPWSTR buffer, ce::DWORD size, ce::LPCWSTR path);

// As ProfileQueryString, but the default (or an empty text) when that finds nothing.
// Returns the length of the text in the buffer.
ce::DWORD ProfileGetString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPCWSTR defaultText, ce::LPWSTR buffer,
                           ce::DWORD size, ce::LPCWSTR path);

// Writes key=value into section (replacing the first such key, else at the section's end,
// else in a new section at the file's end). A null value deletes the key; a null key deletes
// the section's header and key lines. 0 for a null path or a file in ROM, else 1.
ce::BOOL ProfileWriteString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPCWSTR value, ce::LPCWSTR path);
