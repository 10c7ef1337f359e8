// What one process holds of the library while it has it loaded: its three tables, and the
// input state its controls share.
#pragma once

#include <memory>

#include "app_shell/lumguilib/image_table.h"
#include "app_shell/lumguilib/layout_table.h"
#include "app_shell/lumguilib/string_table.h"
#include "mfc/cstring.h"

struct LumGuiTables {
  LumGuiTables(SharedImageTable& shared, const mfc::CString& programDir)
      : images(shared, programDir), dir(programDir) {}
  CStringTable strings;
  CImageTable images;
  CLayoutTable layout;
  mfc::CString dir;  // the program's folder, with its trailing backslash
};

// The calling process's tables; null while the library is not loaded there.
LumGuiTables* CurrentLumGuiTables();
// Whether the calling process's image and layout tables hold items (false when either file
// is missing or could not be read).
bool LumGuiTablesUsable();
// Library load and unload in the calling process (the module's entry).
void AttachLumGuiTables();
void DetachLumGuiTables();

// Stylus state shared by every broker and pad of a process.
struct LumGuiInput {
  bool buttonUp = true;      // moves pass only between a button-down and its button-up
  int dialPadMoveSkips = 2;  // the dial pads drop the first two moves
  int keyPadMoveSkips = 2;   // and so do the key pads, counted apart
};
LumGuiInput& CurrentLumGuiInput();

// The running program's folder with its trailing backslash (empty without one), and the
// shell's language (HKCU\ControlPanel\Language "ShellLang", 0 when missing).
mfc::CString LumGuiProgramDir();
int LumGuiShellLanguage();
// Plays a sound file of the program's folder, asynchronously; nothing when it is missing.
void LumGuiPlaySound(const char16_t* fileName);
