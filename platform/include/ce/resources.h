// Per-module resources: string tables, dialog templates in dialog units, and bitmaps and icons
// that name a file of the device image. A module's table is registered under its file name, so
// every process that loads the module (or runs the program) reaches the same table.
#pragma once

#include <span>
#include <string_view>

#include "ce/types.h"

namespace ce {

inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  WORD id = 0;
  std::u16string_view className;  // "BUTTON", "STATIC", "msctls_progress32", ...
  std::u16string_view text;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string_view title;
  std::u16string_view fontFace;  // with pointSize: the font the dialog units derive from
  WORD pointSize = 0;
  std::span<const DialogItemTemplate> items;
};

struct StringResource {
  UINT id = 0;
  std::u16string_view text;
};
struct DialogResource {
  UINT id = 0;
  const DialogTemplate* dialog = nullptr;
};
struct BitmapResource {
  UINT id = 0;
  std::u16string_view devicePath;  // a BMP or PNG file of the device image
};
struct IconResource {
  UINT id = 0;
  std::u16string_view devicePath;  // a PNG (with alpha) or BMP file of the device image
};

// The tables must outlive the device that registers them (usually constant data).
struct ResourceTable {
  std::span<const StringResource> strings;
  std::span<const DialogResource> dialogs;
  std::span<const BitmapResource> bitmaps;
  std::span<const IconResource> icons{};
};

// Copies the string into buffer (cut to bufferMax - 1 units, always terminated); the result
// is the number of units copied, 0 when the module has no such string.
int LoadString(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);
// The dialog template or bitmap file of a module; null / empty when it has none.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id);
std::u16string_view FindBitmapResource(HINSTANCE module, UINT id);
std::u16string_view FindIconResource(HINSTANCE module, UINT id);

}  // namespace ce

namespace ce::sim {

class Device;
// Registers the resources of the module or program with this file name ("LumApi.dll").
void RegisterResources(Device& device, std::u16string_view moduleFileName, const ResourceTable& table);

}  // namespace ce::sim
