// Basic types, handles and result codes of the device's platform.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ce {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using TCHAR = WCHAR;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = WCHAR*;
using LPCTSTR = const WCHAR*;

// BOOL is a 32-bit integer, so a nonzero value other than 1 still means true. Test a result
// against FALSE or by itself; comparing with TRUE would reject a 2.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A handle is a 32-bit id, never a pointer, never reused while a device runs.
// Zero is "no handle"; the Tag keeps kernel handles, registry keys and windows apart.
template <class Tag>
struct Handle32 {
  // The whole state of a handle: copies are plain values and release nothing when they go out of
  // scope.
  uint32_t value = 0;

  constexpr Handle32() = default;
  // Implicit, so nullptr can be passed or returned as "no handle". The constructor from a number
  // is explicit, which keeps a stray integer from becoming a handle. Write a zero id as 0u: a
  // plain 0 in braces fits both constructors equally and does not compile.
  constexpr Handle32(std::nullptr_t) {}
  constexpr explicit Handle32(uint32_t v) : value(v) {}

  // Explicit, so a handle cannot slip into arithmetic as 0 or 1. It tests only for zero:
  // INVALID_HANDLE_VALUE counts as true.
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(Handle32, Handle32) = default;
  friend constexpr auto operator<=>(Handle32, Handle32) = default;
  friend constexpr bool operator==(Handle32 h, std::nullptr_t) { return h.value == 0; }
};

using HANDLE = Handle32<struct KernelHandleTag>;
using HKEY = Handle32<struct RegistryKeyTag>;
using HWND = Handle32<struct WindowHandleTag>;
using HMODULE = Handle32<struct ModuleHandleTag>;
using HINSTANCE = HMODULE;
// GDI objects: HGDIOBJ is any object; the typed handles convert to it implicitly and back explicitly.
using HGDIOBJ = Handle32<struct GdiObjectTag>;
// Adds no data to HGDIOBJ, so converting to the base keeps the id intact. Comparisons are the
// base's: an HPEN and an HBRUSH can be compared, and are equal when their ids are.
template <class Tag>
struct GdiHandle : HGDIOBJ {
  constexpr GdiHandle() = default;
  constexpr GdiHandle(std::nullptr_t) {}
  constexpr explicit GdiHandle(uint32_t v) : HGDIOBJ(v) {}
  // Changes the static type only; nothing checks that the object is of that kind, so the caller
  // must know it.
  constexpr explicit GdiHandle(HGDIOBJ h) : HGDIOBJ(h) {}
};
using HDC = GdiHandle<struct DcTag>;
using HBITMAP = GdiHandle<struct BitmapTag>;
using HBRUSH = GdiHandle<struct BrushTag>;
using HPEN = GdiHandle<struct PenTag>;
using HFONT = GdiHandle<struct FontTag>;
using HRGN = GdiHandle<struct RegionTag>;
using HPALETTE = GdiHandle<struct PaletteTag>;
using HICON = Handle32<struct IconTag>;
using HCURSOR = Handle32<struct CursorTag>;
using HMENU = Handle32<struct MenuTag>;
using LPHANDLE = HANDLE*;
using PHKEY = HKEY*;

// Nonzero, so failure of a call such as OpenStore must be tested against this constant, not
// against nullptr.
inline constexpr HANDLE INVALID_HANDLE_VALUE{0xFFFFFFFFu};

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
// Has the same bits as MAXDWORD, so the longest finite time-out is 0xFFFFFFFE ms, about 49.7 days.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD MAX_PATH = 260;

// Result codes of GetLastError and the registry functions.
inline constexpr LONG ERROR_SUCCESS = 0;
// The same zero as ERROR_SUCCESS but unsigned like the codes below; ERROR_SUCCESS is a signed
// LONG.
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;

// Results of the wait functions.
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
// The limit keeps the result ranges apart: indexes 0 to 63 give 0x00 to 0x3F from WAIT_OBJECT_0
// and 0x80 to 0xBF from WAIT_ABANDONED_0, both below WAIT_TIMEOUT.
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// Decimal 259, so an exit code of 259 cannot be told from a process or thread still running.
inline constexpr DWORD STILL_ACTIVE = 0x00000103u;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

}  // namespace ce

// Matches Handle32 types only, not the GdiHandle types derived from them; an unordered container
// of GDI objects can use HGDIOBJ as its key.
template <class Tag>
struct std::hash<ce::Handle32<Tag>> {
  size_t operator()(ce::Handle32<Tag> h) const noexcept { return std::hash<uint32_t>{}(h.value); }
};

#ifndef TEXT
// Makes a char16_t literal to match WCHAR: TEXT("COM1") becomes u"COM1". The argument is pasted
// before expansion, so it must be a literal, not a macro naming one.
#define TEXT(s) u##s
#endif
#ifndef _T
#define _T(s) u##s
#endif
