// The library's table functions: images, layout templates and texts by name or index.
#pragma once

#include "ce/gdi.h"
#include "mfc/geometry.h"

class CItem;

bool LumImageTableInitialize();
bool LumLayoutTableInitialize();
bool LumStringTableInitialize();

int LumImageNameToIndex(const char16_t* name);  // -1: empty name or no such item
// Draws an item: with per-pixel alpha (stretching to dst) or as a plain copy. A null dst is
// (0, 0, item size); a null src is the item's own rectangle in its bitmap.
void LumImageDraw(ce::HDC dc, int item, bool alpha, const mfc::CRect* dst, const mfc::CRect* src);
// The item's rectangle in its bitmap; false for no such item.
bool LumImageItemRect(int item, mfc::CRect* rect);
void LumImageDrawByName(ce::HDC dc, const char16_t* name, bool alpha, const mfc::CRect* dst, const mfc::CRect* src);
ce::HBITMAP LumGetImage(int bitmap);
ce::HBITMAP LumGetImageByName(const char16_t* name);

CItem* LumLayoutGetItem(const char16_t* name);  // the first template of that name, or null

int LumTextNameToIndex(const char16_t* name);  // -1 when no text has the name
// language -1: the shell language. Valid while the library is loaded; callers copy it.
const char16_t* LumGetText(int index, int language);
const char16_t* LumGetTextByName(const char16_t* name, int language);
