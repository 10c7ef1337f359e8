// The monkey's rules on small fixtures: a run's printed lines, its file operations and the kept
// files before and after it. Each broken case is a fault the rule exists for; each held case the
// same world without it.
#include "tools/devsim/monkey_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/devsim/tests/devsim_run.h"

namespace {

using ce::sim::FileOp;
using ce::sim::FileOpKind;
using devsim::KeptState;
using devsim::MonkeyRun;

// The constants are C strings, so the cases wrap them in std::string before adding ".new", the
// name a save writes to before it renames the file into place.
constexpr const char* kSettings = "\\ShellDisk\\Shell\\BtData\\BTSettings.dat";
constexpr const char* kLists = "\\ShellDisk\\VideoPlayer\\ksiPlayFolder.lst";
// This index must agree with the order in which devsim fills KeptState: the cases that change this
// slot expect a message about the trusted phones.
constexpr size_t kTrusted = 3;  // the trusted phones' place in KeptState

// The time is in milliseconds, while the printed lines carry seconds: Op(21150, ...) falls at the
// same moment as "[  21.150]". The target matters for a rename, where it is the file being
// replaced; other kinds leave it empty.
FileOp Op(int64_t ms, FileOpKind kind, const std::string& path, const std::string& target = "") {
  FileOp op;
  op.at_ms = ms;
  op.kind = kind;
  op.path = path;
  op.target = target;
  return op;
}

// Five slots with one filled, so two states made here can differ in the trusted phones alone. A
// bare KeptState(5) stands for a device that has kept nothing yet.
KeptState State(const std::string& trusted) {
  KeptState s(5);
  s[kTrusted] = trusted;
  return s;
}

// Two rules share this table. A message that a save failed must not go with a write to that file
// at that time, and a start must not change what was kept before the person's first input.
TEST(MonkeyChecks, WhatTheScreenSaidOfASaveIsWhatIsKept) {
  const MonkeyRun toldSettings{0, "[  21.150] debug: Shell>>AlertDlg shows: Settings not saved (storage full?)\n", ""};
  const MonkeyRun toldLists{
      0,
      "[  40.000] debug: Shell>>ConfirmDlg shows: The play lists could not be saved (the storage may be full). They "
      "are shown as they were kept.\n",
      ""};
  // The German message must be recognised too, so the rule cannot rest on the English words.
  const MonkeyRun toldInGerman{
      0, "[  21.150] debug: Shell>>AlertDlg shows: Einstellungen nicht gespeichert (Speicher voll?)\n", ""};
  const MonkeyRun quiet{0, "", ""};
  // A save that fails early touches the ".new" file and removes it; the kept file itself appears
  // in neither operation, so the message on the screen is true.
  const std::vector<FileOp> failedSave = {Op(21150, FileOpKind::Create, std::string(kSettings) + ".new"),
                                          Op(21150, FileOpKind::Delete, std::string(kSettings) + ".new")};
  // Here the last step renames the new file over the kept one. The kept path is the rename's
  // target and not its path, so a check of the path alone would miss the replacement.
  const std::vector<FileOp> replaced = {Op(21150, FileOpKind::Create, std::string(kSettings) + ".new"),
                                        Op(21150, FileOpKind::Write, std::string(kSettings) + ".new"),
                                        Op(21150, FileOpKind::Rename, std::string(kSettings) + ".new", kSettings)};
  const struct {
    const char* name;
    MonkeyRun run;
    std::vector<FileOp> ops;
    // The cases with a message on the screen give no earlier state, so they turn on the message
    // and the operations.
    std::optional<KeptState> before;
    KeptState after;
    // Changes from this time on may be the hand's doing. The same rename of pairedlist is a fault
    // at 5000 with INT64_MAX, where no hand acts, and is accepted at 35000 with 30000.
    int64_t handFromMs;
    const char* broke;  // a part of the rule's words; null: it held
  } cases[] = {
      {"told, and the save left the file alone", toldSettings, failedSave, std::nullopt, State("A"), 30000, nullptr},
      {"told, yet the file was replaced", toldSettings, replaced, std::nullopt, State("A"), 30000,
       "yet the phone's settings was written"},
      {"told in another language, yet replaced", toldInGerman, replaced, std::nullopt, State("A"), 30000,
       "was written"},
      {"the lists told, an earlier save kept",
       toldLists,
       {Op(37000, FileOpKind::Rename, std::string(kLists) + ".new", kLists)},
       std::nullopt,
       State("A"),
       30000,
       nullptr},
      {"the lists told, yet written in place",
       toldLists,
       {Op(40000, FileOpKind::Write, kLists)},
       std::nullopt,
       State("A"),
       30000,
       "yet the play lists was written"},
      {"a saved file kept through a start", quiet, {}, State("A"), State("A"), INT64_MAX, nullptr},
      {"a start that rewrote a kept file",
       quiet,
       {Op(5000, FileOpKind::Rename, "\\ShellDisk\\Shell\\BtData\\pairedlist.new",
           "\\ShellDisk\\Shell\\BtData\\pairedlist")},
       State("A"),
       State("B"),
       INT64_MAX,
       "the start changed the trusted phones"},
      {"the hand changed it after the start",
       quiet,
       {Op(35000, FileOpKind::Rename, "\\ShellDisk\\Shell\\BtData\\pairedlist.new",
           "\\ShellDisk\\Shell\\BtData\\pairedlist")},
       State("A"),
       State("B"),
       30000,
       nullptr},
      {"a file lost at a start",
       quiet,
       {},
       State("A"),
       KeptState(5),
       INT64_MAX,
       "the start changed the trusted phones"},
      {"a file the first start made", quiet, {}, KeptState(5), State("A"), INT64_MAX, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string e = devsim::CheckSaidAndKept(c.run, c.ops, c.before, c.after, c.handFromMs);
    if (c.broke == nullptr) {
      // An empty answer means no rule was broken, so a held case also fails if some other rule
      // speaks up by mistake.
      EXPECT_EQ(e, "");
    } else {
      EXPECT_NE(e.find(c.broke), std::string::npos) << e;
    }
  }
}

TEST(MonkeyChecks, EveryKeptFileIsWhole) {
  devsim::test::Scratch scratch("monkey_checks");
  const std::filesystem::path data = scratch.Path() / "fs" / "ShellDisk" / "Shell" / "BtData";
  std::filesystem::create_directories(data);
  // Sixteen bytes of settings are whole and eight are damaged, yet an empty file is accepted,
  // since the module itself can leave it so. The damaged phone list stops inside its second line,
  // with no closing newline.
  const struct {
    const char* name;
    std::string trusted, settings;
    const char* broke;
  } cases[] = {
      {"whole", "00112233AABB|Anna||2\n0011223344CC|Bert||2\n", std::string(16, '\1'), nullptr},
      {"the module's settings made empty", "00112233AABB|Anna||2\n", "", nullptr},
      {"a trusted phone's line cut short", "00112233AABB|Anna||2\n0011223344CC|Be", std::string(16, '\1'),
       "the trusted phones are damaged"},
      {"the settings cut short", "00112233AABB|Anna||2\n", std::string(8, '\1'), "the phone's settings are damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the file truncates it, so the directory can serve all the cases, and the temporary
    // stream closes at once, so the bytes are there when CheckKeptFiles reads them.
    std::ofstream(data / "pairedlist", std::ios::binary) << c.trusted;
    std::ofstream(data / "BTSettings.dat", std::ios::binary) << c.settings;
    const std::string e = devsim::CheckKeptFiles(scratch.Path());
    if (c.broke == nullptr) {
      EXPECT_EQ(e, "");
    } else {
      EXPECT_NE(e.find(c.broke), std::string::npos) << e;
    }
  }
}

// An end is allowed when both the program and the time fit: Pictarn.exe ending at 37.000 with the
// card's removal passes, but at 38.000 it fails, and so does Tunedeck.exe at 37.000. The last case
// makes sure that an allowed end does not stop the search before the later one at 50.000.
TEST(MonkeyChecks, OnlyTheSupervisorsEndOfTheCardsProgramsAtTheCardsRemovalIsAllowed) {
  const struct {
    const char* name;
    std::string out;
    bool held;
  } cases[] = {
      {"the photo album at the card's removal", "[  37.000] event card=out\n[  37.000] end Pictarn.exe (terminated)\n",
       true},
      {"the video player at the card's removal", "[  41.500] event card=out\n[  41.500] end Kinolet.exe (terminated)\n",
       true},
      {"the photo album later", "[  37.000] event card=out\n[  38.000] end Pictarn.exe (terminated)\n", false},
      {"another program at the card's removal", "[  37.000] event card=out\n[  37.000] end Tunedeck.exe (terminated)\n",
       false},
      {"a second end after an allowed one",
       "[  37.000] event card=out\n[  37.000] end Pictarn.exe (terminated)\n[  50.000] end Phonedeck.exe "
       "(terminated)\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exit code is 0 and the error text is empty, so the printed lines alone decide the
    // result.
    const std::string e = devsim::CheckRun({0, c.out, ""});
    EXPECT_EQ(e.empty(), c.held) << e;
  }
}

}  // namespace
