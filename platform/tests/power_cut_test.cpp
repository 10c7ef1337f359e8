// The power cut: the device stops inside the planned file operation, leaves it half done, and
// nothing a guest does afterwards (its own next steps, a destructor's save, a registry flush,
// a new program) reaches the files.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/power_cut.h"
#include "platform/tests/test_device.h"

namespace ce::power_cut_test {
namespace power_cut_test {

std::string ReadHost(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<none>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Put(HANDLE f, const std::string& data) {
  DWORD n = 0;
  return WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
}

// Destructors of guest objects that ran, and the steps of the saver that returned: after a cut
// neither moves (no thread unwinds, the call the power stopped never returns).
std::atomic<int> destructors_run{0};
std::atomic<int> steps_returned{0};

// What a guest destructor saves while its thread unwinds.
struct SaveOnExit {
  ~SaveOnExit() {
    ++destructors_run;
    const HANDLE f = CreateFile(u"\\late.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    Put(f, "late");
    CloseHandle(f);
  }
};

// A careful save of "\a.txt" (a new file written in two pieces, then moved over the old one),
// a copy kept as "\a.bak", then a second program started, then more time and one more save.
// A second thread of the program, waiting for good with a guest object on its stack.
struct Unwound {
  ~Unwound() { ++destructors_run; }
};
DWORD Waiter(LPVOID) {
  Unwound onExit;
  const HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}

template <typename Step>
void Count(Step step) {
  step();
  ++steps_returned;
}

DWORD Saver() {
  SaveOnExit onExit;
  CloseHandle(CreateThread(nullptr, 0, Waiter, nullptr, 0, nullptr));
  HANDLE f = CreateFile(u"\\a.new", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);  // 1 create
  ++steps_returned;
  Count([&] { Put(f, "NEWNEW"); });    // 2 write
  Count([&] { Put(f, "nextpart"); });  // 3 write
  CloseHandle(f);
  Count([] { CopyFile(u"\\a.txt", u"\\a.bak", FALSE); });                        // 4 copy
  Count([] { MoveFileEx(u"\\a.new", u"\\a.txt", MOVEFILE_REPLACE_EXISTING); });  // 5 rename
  Sleep(1000);
  f = CreateFile(u"\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);  // 6 create at 1 s
  ++steps_returned;
  Count([&] { Put(f, "bbbb"); });  // 7 write
  CloseHandle(f);
  Count([] { DeleteFile(u"\\a.bak"); });  // 8 delete
  return 0;
}

struct Case {
  const char* when;  // --power-cut text
  const char* a_txt;
  const char* a_new;
  const char* a_bak;
  const char* b_txt;
  size_t ops;    // operations started, the cut one included
  int returned;  // steps of the saver that returned to it
};

// Each cut on both kinds of guest threads: fibers on the virtual clock, host threads on the real one.
class PowerCutTest : public ::testing::TestWithParam<std::tuple<Case, sim::ClockMode>> {};

TEST_P(PowerCutTest, LeavesTheFilesAsTheDeviceHadWrittenThem) {
  const Case& c = std::get<0>(GetParam());
  test::TempDir dir;
  destructors_run = 0;
  steps_returned = 0;
  const bool cut = *c.when != '\0';
  {
    sim::Device device(test::Options(dir, std::get<1>(GetParam())));
    const auto fs = device.FileSystemRoot();
    std::filesystem::create_directories(fs);
    std::ofstream(fs / "a.txt") << "oldcontent";
    sim::PowerCutPlan plan;
    std::string error;
    if (*c.when != '\0') {
      ASSERT_TRUE(sim::ParsePowerCut(c.when, &plan, &error)) << error;
      sim::SetPowerCut(device, plan);
    }
    auto saver = device.StartProcess(u"saver", Saver);
    saver->WaitForExit();
    // A program that starts after the cut (or the same one again) changes nothing.
    device
        .StartProcess(u"after",
                      [] {
                        const HANDLE f = CreateFile(u"\\c.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                        Put(f, "cccc");
                        CloseHandle(f);
                        return DWORD{0};
                      })
        ->WaitForExit();

    EXPECT_EQ(ReadHost(fs / "a.txt"), c.a_txt);
    EXPECT_EQ(ReadHost(fs / "a.new"), c.a_new);
    EXPECT_EQ(ReadHost(fs / "a.bak"), c.a_bak);
    EXPECT_EQ(ReadHost(fs / "b.txt"), c.b_txt);
    EXPECT_EQ(sim::PowerIsCut(device), cut);
    // The step the power stopped never returned to the program, and nothing after it ran.
    EXPECT_EQ(steps_returned.load(), c.returned);
    EXPECT_EQ(ReadHost(fs / "late.txt"), cut ? "<none>" : "late");
    EXPECT_EQ(ReadHost(fs / "c.txt"), cut ? "<none>" : "cccc");
    const auto ops = sim::FileOperations(device);
    if (cut) {
      EXPECT_EQ(ops.size(), c.ops);
    }
    if (!cut) {
      // The listing: each operation with its time, program, kind, size and names.
      ASSERT_GE(ops.size(), 8u);
      const std::vector<std::tuple<sim::FileOpKind, uint64_t, std::string, std::string, int64_t>> want = {
          {sim::FileOpKind::Create, 0, "\\a.new", "", 0},        {sim::FileOpKind::Write, 6, "\\a.new", "", 0},
          {sim::FileOpKind::Write, 8, "\\a.new", "", 0},         {sim::FileOpKind::Copy, 10, "\\a.txt", "\\a.bak", 0},
          {sim::FileOpKind::Rename, 0, "\\a.new", "\\a.txt", 0}, {sim::FileOpKind::Create, 0, "\\b.txt", "", 1000},
          {sim::FileOpKind::Write, 4, "\\b.txt", "", 1000},      {sim::FileOpKind::Delete, 0, "\\a.bak", "", 1000}};
      for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i].index, i + 1);
        EXPECT_EQ(ops[i].program, "saver");
        EXPECT_EQ(ops[i].kind, std::get<0>(want[i]));
        EXPECT_EQ(ops[i].size, std::get<1>(want[i]));
        EXPECT_EQ(ops[i].path, std::get<2>(want[i]));
        EXPECT_EQ(ops[i].target, std::get<3>(want[i]));
        if (std::get<1>(GetParam()) == sim::ClockMode::Virtual) {
          EXPECT_EQ(ops[i].at_ms, std::get<4>(want[i]));  // real time: about the same
        }
      }
    }
  }  // the device goes: a device whose power went is not taken apart
  // Without a cut both threads unwind at the program's end and their destructors run; after a
  // cut neither does, not even when the device object goes.
  EXPECT_EQ(destructors_run.load(), cut ? 0 : 2);
  EXPECT_EQ(ReadHost(dir.path() / "device" / "fs" / "late.txt"), cut ? "<none>" : "late");
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PowerCutTest,
    ::testing::Combine(::testing::Values(
                           // No cut: every step and the destructor's save reach the files.
                           Case{"", "NEWNEWnextpart", "<none>", "<none>", "bbbb", 0, 8},
                           // Inside the first write: half of it; the rest of the save never happens.
                           Case{"op=2", "oldcontent", "NEW", "<none>", "<none>", 2, 1},
                           Case{"op=3", "oldcontent", "NEWNEWnext", "<none>", "<none>", 3, 2},
                           Case{"op=3,keep=0", "oldcontent", "NEWNEW", "<none>", "<none>", 3, 2},
                           // Inside the copy: the copy holds a prefix.
                           Case{"op=4", "oldcontent", "NEWNEWnextpart", "oldco", "<none>", 4, 3},
                           // Inside the rename: it does not happen.
                           Case{"op=5", "oldcontent", "NEWNEWnextpart", "oldcontent", "<none>", 5, 4},
                           // Counted over one file: the 2nd operation on "a.txt" is the rename (the copy read it).
                           Case{"op=2,file=a.txt", "oldcontent", "NEWNEWnextpart", "oldcontent", "<none>", 5, 4},
                           Case{"op=1,file=\\B.TXT", "NEWNEWnextpart", "<none>", "oldcontent", "<none>", 6, 5},
                           // At a time: nothing from 1 s on; with +K, inside the Kth operation from then.
                           Case{"0.5", "NEWNEWnextpart", "<none>", "oldcontent", "<none>", 5, 5},
                           Case{"1+2", "NEWNEWnextpart", "<none>", "oldcontent", "bb", 7, 6},
                           Case{"0+1", "oldcontent", "<none>", "<none>", "<none>", 1, 0}),
                       ::testing::Values(sim::ClockMode::Virtual, sim::ClockMode::Real)));

// A program still running when the device is closed saves in its destructor as its thread
// unwinds; the power goes inside that save. The close stops there: the rest of the save never
// happens, and the close neither hangs nor runs anything more of the program.
struct SaveTwiceOnExit {
  ~SaveTwiceOnExit() {
    const HANDLE f = CreateFile(u"\\close.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);  // 1
    Count([&] { Put(f, "firstpart"); });                                                                // 2
    Count([&] { Put(f, "second"); });                                                                   // 3
    CloseHandle(f);
    ++destructors_run;
  }
};

TEST(PowerCutAtCloseTest, ACutInADestructorsSaveAtTheDevicesCloseStopsTheClose) {
  struct Row {
    sim::ClockMode mode;
    const char* when;
    const char* close_txt;
    int returned;
  };
  const Row rows[] = {{sim::ClockMode::Virtual, "op=2", "firs", 0},
                      {sim::ClockMode::Virtual, "op=3,keep=2", "firstpartse", 1},
                      {sim::ClockMode::Real, "op=2", "firs", 0},
                      {sim::ClockMode::Real, "op=3,keep=2", "firstpartse", 1},
                      {sim::ClockMode::Virtual, "op=9", "firstpartsecond", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.when);
    test::TempDir dir;
    destructors_run = 0;
    steps_returned = 0;
    {
      sim::Device device(test::Options(dir, row.mode));
      sim::PowerCutPlan plan;
      std::string error;
      ASSERT_TRUE(sim::ParsePowerCut(row.when, &plan, &error)) << error;
      sim::SetPowerCut(device, plan);
      device.StartProcess(u"keeper", [] {
        SaveTwiceOnExit onExit;
        Sleep(INFINITE);
        return DWORD{0};
      });
      device.NewProcess(u"host")->Run([] { Sleep(100); });
    }
    EXPECT_EQ(ReadHost(dir.path() / "device" / "fs" / "close.txt"), row.close_txt);
    EXPECT_EQ(steps_returned.load(), row.returned);
    EXPECT_EQ(destructors_run.load(), row.returned == 2 ? 1 : 0);
  }
}

TEST(PowerCutRegistryTest, AFlushAfterTheCutOrCutInsideKeepsTheLastWholeSnapshot) {
  for (const char* when : {"op=1", "op=2", "op=3"}) {
    SCOPED_TRACE(when);
    test::TempDir dir;
    sim::Device device(test::Options(dir));
    auto set = [](const char16_t* value) {
      HKEY key;
      DWORD disposition = 0;
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, nullptr, 0, 0, nullptr, &key, &disposition);
      RegSetValueEx(key, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), 4);
      RegFlushKey(HKEY_LOCAL_MACHINE);  // two operations: the new snapshot's write and its rename
      RegCloseKey(key);
    };
    device.NewProcess(u"p")->Run([&] { set(u"1"); });
    const std::string first = ReadHost(device.Root() / "registry.reg");
    ASSERT_NE(first.find("\"1\""), std::string::npos);
    sim::PowerCutPlan plan;
    std::string error;
    ASSERT_TRUE(sim::ParsePowerCut(when, &plan, &error));
    plan.op = *plan.op + 2;  // counted after the first flush
    sim::SetPowerCut(device, plan);
    device.NewProcess(u"p")->Run([&] {
      set(u"2");
      set(u"3");
    });
    const std::string after = ReadHost(device.Root() / "registry.reg");
    if (std::string(when) == "op=3") {
      EXPECT_NE(after.find("\"2\""), std::string::npos);  // the second flush was whole
    } else {
      EXPECT_EQ(after, first);
    }
  }
}

TEST(PowerCutParseTest, ReadsTheFormsAndRefusesTheRest) {
  struct Row {
    const char* text;
    bool ok;
    std::optional<int64_t> at;
    std::optional<uint64_t> op;
    const char* file;
    std::optional<uint64_t> keep;
  };
  const Row rows[] = {
      {"41", true, 41000, {}, "", {}},
      {"41.25+3", true, 41250, 3, "", {}},
      {"op=7", true, {}, 7, "", {}},
      {"op=2,file=\\MyFlashDisk\\Shell\\RegBack.fdf,keep=0", true, {}, 2, "\\MyFlashDisk\\Shell\\RegBack.fdf", 0},
      {"", false, {}, {}, "", {}},
      {"op=0", false, {}, {}, "", {}},
      {"op=x", false, {}, {}, "", {}},
      {"file=a", false, {}, {}, "", {}},
      {"41+0", false, {}, {}, "", {}},
      {"-1", false, {}, {}, "", {}},
      {"41,file=a,op=1", false, {}, {}, "", {}},
      {"op=1,size=3", false, {}, {}, "", {}},
      {"keep=3", false, {}, {}, "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    sim::PowerCutPlan plan;
    std::string error;
    ASSERT_EQ(sim::ParsePowerCut(r.text, &plan, &error), r.ok) << error;
    if (!r.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(plan.at_ms, r.at);
    EXPECT_EQ(plan.op, r.op);
    EXPECT_EQ(plan.file, r.file);
    EXPECT_EQ(plan.write_bytes_kept, r.keep);
  }
}

TEST(PowerCutLogTest, TheListWrittenAsItHappensReadsBackTheSame) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  const auto log = dir.path() / "fs.log";
  ASSERT_TRUE(sim::SetFileOpLog(device, log));
  device.StartProcess(u"saver", Saver)->WaitForExit();
  const auto listed = sim::ReadFileOpLog(log);
  const auto held = sim::FileOperations(device);
  ASSERT_EQ(listed.size(), held.size());
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(sim::FormatFileOp(listed[i]), sim::FormatFileOp(held[i]));
  }
}

}  // namespace power_cut_test
}  // namespace ce::power_cut_test
