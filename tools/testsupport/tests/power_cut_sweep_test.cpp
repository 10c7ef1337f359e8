// The sweep itself: a save that keeps its old copy until the new one is whole shows no loss at
// any cut; a save that writes over its only copy shows the loss at every cut inside its writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace power_cut_sweep_test {

namespace fs = std::filesystem;

void Put(ce::HANDLE f, const std::string& data) {
  ce::DWORD n = 0;
  ce::WriteFile(f, data.data(), static_cast<ce::DWORD>(data.size()), &n, nullptr);
}

// The list saved by writing one line after another: in place, or into "list.new" moved over
// the old list when whole.
void SaveList(bool careful) {
  const char16_t* name = careful ? u"\\list.new" : u"\\list.txt";
  const ce::HANDLE f = ce::CreateFile(name, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  for (const char* line : {"alpha\n", "bravo\n", "charlie\n", "end\n"}) Put(f, line);
  ce::CloseHandle(f);
  if (careful) ce::MoveFileEx(u"\\list.new", u"\\list.txt", ce::MOVEFILE_REPLACE_EXISTING);
}

powercut::Scenario ListScenario(bool careful) {
  powercut::Scenario s;
  s.name = careful ? "list, new copy moved over the old" : "list, written in place";
  s.prepare = [](const fs::path& root) {
    fs::create_directories(root / "fs");
    std::ofstream(root / "fs" / "list.txt") << "old\nend\n";
  };
  s.run = [careful](const powercut::RunRequest& r) {
    ce::sim::DeviceOptions o;
    o.root = r.root;
    o.clock = ce::sim::ClockMode::Virtual;
    ce::sim::Device device(o);
    r.Apply(device);
    device
        .StartProcess(u"lister",
                      [careful] {
                        ce::Sleep(100);
                        SaveList(careful);
                        return ce::DWORD{0};
                      })
        ->WaitForExit();
    return ce::sim::FileOperations(device);
  };
  s.is_save = powercut::OnFiles({"list.txt", "list.new"});
  s.check = [](const fs::path& root, std::string* detail) {
    std::ifstream in(root / "fs" / "list.txt");
    std::stringstream text;
    text << in.rdbuf();
    *detail = "list.txt holds \"" + text.str() + "\"";
    if (text.str() == "old\nend\n") return powercut::Found::Old;
    if (text.str() == "alpha\nbravo\ncharlie\nend\n") return powercut::Found::New;
    return powercut::Found::Lost;
  };
  return s;
}

TEST(PowerCutSweepTest, ACarefulSaveKeepsOldOrNewAtEveryCut) {
  const powercut::SweepTable t = powercut::Sweep(ListScenario(true));
  std::cout << t.Print();
  EXPECT_EQ(t.uncut, powercut::Found::New);
  EXPECT_EQ(t.save_ops, 6u);  // the new copy made, its four writes, the move
  EXPECT_EQ(t.Tried(), 6u);
  EXPECT_EQ(t.Lost(), 0u);
  EXPECT_EQ(t.Old(), 6u);  // a cut in the move leaves it undone
}

TEST(PowerCutSweepTest, ASaveInPlaceLosesTheListAtEveryCutInsideIt) {
  const powercut::SweepTable t = powercut::Sweep(ListScenario(false));
  std::cout << t.Print();
  EXPECT_EQ(t.uncut, powercut::Found::New);
  EXPECT_EQ(t.save_ops, 5u);  // the truncate and four writes
  EXPECT_EQ(t.Tried(), 5u);
  EXPECT_EQ(t.Old(), 1u);  // only the cut in the truncate keeps it
  EXPECT_EQ(t.Lost(), 4u);
}

TEST(PowerCutSweepTest, ASpreadOfCutsKeepsTheFirstAndTheLast) {
  powercut::Scenario s = ListScenario(false);
  s.is_save = nullptr;  // every operation of the run
  const powercut::SweepTable t = powercut::Sweep(s, 2);
  ASSERT_EQ(t.Tried(), 2u);
  EXPECT_EQ(t.rows.front().op.index, 1u);
  EXPECT_EQ(t.rows.back().op.index, t.save_ops);
}

}  // namespace power_cut_sweep_test
