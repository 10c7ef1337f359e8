/*
 * Checks how library names turn into paths, when a load succeeds, and how references and module
 * state are kept for each process. A small library counts its attaches, detaches and calls in
 * per-process state, and a global count adds up the detaches of all processes. A load needs both a
 * file at the resolved path and a catalogue entry for its name, so the tests take away one or the
 * other. InstallModule comes first in each test that loads, and relative names also need the
 * program path to be set.
 */
#include <gtest/gtest.h>

#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/process_local.h"
#include "platform/src/loader/loader_state.h"
#include "platform/tests/io/io_test_support.h"

namespace {

struct ModuleGlobals {
  int attached = 0;
  int detached = 0;
  int calls = 0;
};
ce::sim::ProcessLocal<ModuleGlobals> g_globals;
// Tests share this count, so one that checks it must reset it first.
int g_detachCount = 0;  // host-side tally across processes (test only)

int Greeter_Call() { return ++g_globals->calls; }
// Counts attach and detach only; other reasons pass through. It returns TRUE each time, so it does
// not refuse a load.
ce::BOOL GreeterEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) ++g_globals->attached;
  if (reason == ce::DLL_PROCESS_DETACH) {
    ++g_globals->detached;
    ++g_detachCount;
  }
  return ce::TRUE;
}

ce::sim::ModuleSpec Greeter() { return {"Greeter.dll", &GreeterEntry, {CE_EXPORT(Greeter_Call)}}; }

// A program that takes its "not available" path when the library is missing.
int UseGreeter() {
  ce::HMODULE m = ce::LoadLibrary(u".\\Greeter.dll");
  if (!m) return -1;  // library not available: run without it
  auto call = reinterpret_cast<int (*)()>(ce::GetProcAddress(m, "Greeter_Call"));
  // -2 tells a missing export from a missing library, which gives -1. Otherwise the result is the
  // number of calls so far in this process.
  int r = call ? call() : -2;
  ce::FreeLibrary(m);
  return r;
}

TEST(Loader, CandidatePathsResolveAsOnTheDevice) {
  using ce::sim::CandidatePaths;
  struct Case {
    std::u16string name;
    std::vector<std::u16string> expect;
  };
  // A leading ".\\" limits the search to the program's folder, while a bare name also tries
  // \Windows. Forward slashes become backslashes. Names that contain "..", are empty or end in a
  // separator give no candidate at all.
  const Case cases[] = {
      {u".\\Serialshim.dll", {u"\\Apps\\Gps\\Serialshim.dll"}},
      {u"Serialshim.dll", {u"\\Apps\\Gps\\Serialshim.dll", u"\\Windows\\Serialshim.dll"}},
      {u"\\Windows\\X.dll", {u"\\Windows\\X.dll"}},
      {u"sub/X.dll", {u"\\Apps\\Gps\\sub\\X.dll"}},
      {u"..\\X.dll", {}},
      {u"\\Windows\\..\\..\\X.dll", {}},
      {u"", {}},
      {u"folder\\", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CandidatePaths(c.name, u"\\Apps\\Gps\\"), c.expect);
  }
  // The program's folder is \Windows itself here, so the two candidates are the same path and must
  // appear once.
  EXPECT_EQ(CandidatePaths(u"X.dll", u"\\Windows\\").size(), 1u);
}

TEST(Loader, MissingFileMakesLoadLibraryFailAndTheProgramRunsWithout) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Apps\\Gps\\Greeter.dll", Greeter()));
  auto p = device->NewProcess(u"user");
  ce::sim::SetProgramPath(*p, u"\\Apps\\Gps\\User.exe");
  int result = 0;
  p->Run([&] { result = UseGreeter(); });
  // The first call in a new process returns 1.
  EXPECT_EQ(result, 1);

  // Only the file goes; the module stays in the catalogue. That alone must make the next load
  // fail.
  p->Run([&] { ASSERT_TRUE(ce::DeleteFile(u"\\Apps\\Gps\\Greeter.dll")); });
  ce::DWORD error = 0;
  p->Run([&] {
    result = UseGreeter();
    // Read within the same Run, before another call can replace the error.
    error = ce::GetLastError();
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, ce::ERROR_MOD_NOT_FOUND);
}

TEST(Loader, NotInTheCatalogueOrInAnotherFolderDoesNotLoad) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Windows\\Greeter.dll", Greeter()));
  auto p = device->NewProcess(u"user");
  ce::sim::SetProgramPath(*p, u"\\Apps\\Gps\\User.exe");
  p->Run([&] {
    // Relative to the program's folder only: the copy in \Windows is not found.
    EXPECT_FALSE(ce::LoadLibrary(u".\\Greeter.dll"));
    // A bare name also looks in \Windows.
    ce::HMODULE m = ce::LoadLibrary(u"Greeter.dll");
    EXPECT_TRUE(m);
    // A missing export gives null and its own error code, while the module stays loaded.
    EXPECT_FALSE(ce::GetProcAddress(m, "NoSuchExport"));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_PROC_NOT_FOUND);
    ce::FreeLibrary(m);
    // A file whose name is not in the catalogue is no module.
    ce::HANDLE f =
        ce::CreateFile(u"\\Windows\\Other.dll", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    // The file now exists but is empty, so only the catalogue can decide the load below.
    ce::CloseHandle(f);
    EXPECT_FALSE(ce::LoadLibrary(u"\\Windows\\Other.dll"));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_MOD_NOT_FOUND);
  });
}

TEST(Loader, AttachAndDetachPerProcessWithSeparateState) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallModule(*device, u"\\Windows\\Greeter.dll", Greeter()));
  auto a = device->NewProcess(u"a");
  auto b = device->NewProcess(u"b");
  // Earlier tests in the same run may have raised the count.
  g_detachCount = 0;
  ce::HMODULE ma, ma2, mb;
  a->Run([&] {
    ma = ce::LoadLibrary(u"\\Windows\\Greeter.dll");
    // Names match without regard to case. The second load adds a reference but must not run the
    // entry point again.
    ma2 = ce::LoadLibrary(u"\\Windows\\GREETER.DLL");  // same module, second reference
    EXPECT_EQ(ma, ma2);
    EXPECT_EQ(g_globals->attached, 1);
    auto call = reinterpret_cast<int (*)()>(ce::GetProcAddress(ma, u"Greeter_Call"));
    call();
    call();
    EXPECT_EQ(g_globals->calls, 2);
    char16_t path[64];
    // The returned length leaves out the terminator: "\\Windows\\" has 9 characters and
    // "Greeter.dll" 11.
    EXPECT_EQ(ce::GetModuleFileName(ma, path, 64), 20u);
    EXPECT_EQ(std::u16string(path), u"\\Windows\\Greeter.dll");
  });
  b->Run([&] {
    mb = ce::LoadLibrary(u"\\Windows\\Greeter.dll");
    EXPECT_EQ(g_globals->attached, 1);
    EXPECT_EQ(g_globals->calls, 0);  // b's own module state
    // This is the only reference in b, so it detaches at once, while a keeps the module loaded.
    ce::FreeLibrary(mb);
    EXPECT_EQ(g_globals->detached, 1);
  });
  a->Run([&] {
    EXPECT_TRUE(ce::FreeLibrary(ma));
    EXPECT_EQ(g_globals->detached, 0);  // one reference left
    EXPECT_TRUE(ce::FreeLibrary(ma));
    EXPECT_EQ(g_globals->detached, 1);
    // Two loads allow two frees; after the detach the handle is no longer valid.
    EXPECT_FALSE(ce::FreeLibrary(ma));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
  });
  // One detach for each process, although a loaded the module twice.
  EXPECT_EQ(g_detachCount, 2);
}

}  // namespace
