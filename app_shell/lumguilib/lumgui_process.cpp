/*
 * Holds the library's state for each process and routes the free table functions to it. One image
 * table section is shared between processes, while the tables object and the stylus state are
 * separate for each. Attach creates the tables object and reads the three table files from the
 * program's folder; until then, and after detach, lookups find no tables and return -1, null or
 * false. Images and texts asked for by name are first turned into an index.
 */
#include "app_shell/lumguilib/lumgui_process.h"

#include "app_shell/lumguilib/lumgui_tables.h"
#include "ce/audio.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/process_local.h"

namespace {

ce::sim::SharedSection<SharedImageTable> g_sharedImages;
ce::sim::ProcessLocal<std::unique_ptr<LumGuiTables>> g_tables;
ce::sim::ProcessLocal<LumGuiInput> g_input;

}  // namespace

LumGuiTables* CurrentLumGuiTables() { return g_tables->get(); }
LumGuiInput& CurrentLumGuiInput() { return *g_input; }

void AttachLumGuiTables() {
  std::unique_ptr<LumGuiTables>& tables = *g_tables;
  // A second attach keeps the tables that are there instead of reading the files again.
  if (tables) return;
  // Must be set before the reads below, because the initialize functions find their table through
  // CurrentLumGuiTables and would return false without it.
  tables = std::make_unique<LumGuiTables>(*g_sharedImages, LumGuiProgramDir());
  tables->images.Attach();
  LumStringTableInitialize();
  LumImageTableInitialize();
  LumLayoutTableInitialize();
}

void DetachLumGuiTables() {
  std::unique_ptr<LumGuiTables>& tables = *g_tables;
  if (!tables) return;
  tables->images.Detach();
  tables.reset();
}

mfc::CString LumGuiProgramDir() {
  char16_t path[ce::MAX_PATH + 1] = {};
  // A null module means the running program and not this library, so resources are looked up
  // beside the executable. On failure the length is 0, no backslash is found and the folder is
  // empty.
  const ce::DWORD length = ce::GetModuleFileName(nullptr, path, ce::MAX_PATH);
  const std::u16string_view full(path, length);
  const size_t slash = full.find_last_of(u'\\');
  if (slash == std::u16string_view::npos) return mfc::CString();
  // The backslash is kept so that callers can append a file name directly: \Shell\App.exe gives
  // \Shell\.
  return mfc::CString(full.substr(0, slash + 1));
}

int LumGuiShellLanguage() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, ce::KEY_READ, &key) != ce::ERROR_SUCCESS)
    return 0;
  ce::DWORD value = 0, size = sizeof(value), type = 0;
  if (ce::RegQueryValueEx(key, u"ShellLang", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) !=
      ce::ERROR_SUCCESS) {
    // A failed query can leave something in the buffer, so the default is put back.
    value = 0;
  }
  ce::RegCloseKey(key);
  return static_cast<int>(value);
}

void LumGuiPlaySound(const char16_t* fileName) {
  const mfc::CString path = LumGuiProgramDir() + fileName;
  ce::PlaySound(path, nullptr, ce::SND_ASYNC | ce::SND_FILENAME);
}

// ---- The table functions ----------------------------------------------------------------

bool LumImageTableInitialize() {
  LumGuiTables* t = CurrentLumGuiTables();
  if (t == nullptr) return false;
  const bool read = t->images.Initialize(t->dir + u"resources\\ImageTable.xml");
  // Runs after a failed read too; the returned value tells of the read alone.
  t->images.FinishLoad();
  return read;
}

bool LumLayoutTableInitialize() {
  LumGuiTables* t = CurrentLumGuiTables();
  return t != nullptr && t->layout.Initialize(t->dir + u"resources\\LayoutTable.xml");
}

bool LumStringTableInitialize() {
  LumGuiTables* t = CurrentLumGuiTables();
  return t != nullptr && t->strings.Initialize(t->dir + u"resources\\StringTable2.xml");
}

int LumImageNameToIndex(const char16_t* name) {
  LumGuiTables* t = CurrentLumGuiTables();
  return t ? t->images.NameToIndex(name) : -1;
}

void LumImageDraw(ce::HDC dc, int item, bool alpha, const mfc::CRect* dst, const mfc::CRect* src) {
  if (LumGuiTables* t = CurrentLumGuiTables()) t->images.Draw(dc, item, alpha, dst, src);
}

bool LumGuiTablesUsable() {
  const LumGuiTables* t = CurrentLumGuiTables();
  // Missing texts do not count here, as the string table is not looked at.
  return t != nullptr && t->images.Shared().itemCount > 0 && t->layout.Count() > 0;
}

bool LumImageItemRect(int item, mfc::CRect* rect) {
  LumGuiTables* t = CurrentLumGuiTables();
  ce::RECT r{};
  if (t == nullptr || !t->images.GetItemRect(item, &r)) return false;
  rect->SetRect(r.left, r.top, r.right, r.bottom);
  return true;
}

void LumImageDrawByName(ce::HDC dc, const char16_t* name, bool alpha, const mfc::CRect* dst, const mfc::CRect* src) {
  LumImageDraw(dc, LumImageNameToIndex(name), alpha, dst, src);
}

ce::HBITMAP LumGetImage(int bitmap) {
  LumGuiTables* t = CurrentLumGuiTables();
  return t ? t->images.GetImage(bitmap) : ce::HBITMAP{};
}

// The bitmap that holds the named item.
ce::HBITMAP LumGetImageByName(const char16_t* name) {
  LumGuiTables* t = CurrentLumGuiTables();
  // The index names an item, while LumGetImage takes a bitmap number, so this goes through
  // GetItemImage.
  return t ? t->images.GetItemImage(t->images.NameToIndex(name)) : ce::HBITMAP{};
}

CItem* LumLayoutGetItem(const char16_t* name) {
  LumGuiTables* t = CurrentLumGuiTables();
  return t ? t->layout.GetItem(name) : nullptr;
}

int LumTextNameToIndex(const char16_t* name) {
  LumGuiTables* t = CurrentLumGuiTables();
  return t ? t->strings.NameToIndex(name) : -1;
}

const char16_t* LumGetText(int index, int language) {
  LumGuiTables* t = CurrentLumGuiTables();
  if (t == nullptr) return nullptr;
  // The registry is read on each such call, so a change of the shell language shows at the next
  // lookup.
  if (language == -1) language = LumGuiShellLanguage();
  return t->strings.GetText(index, language);
}

const char16_t* LumGetTextByName(const char16_t* name, int language) {
  const int index = LumTextNameToIndex(name);
  return index < 0 ? nullptr : LumGetText(index, language);
}
