/*
 * Feeds argument lists to CommandSet::Main inside the test process and checks the exit code and
 * the text written to two string streams. Each test builds its own CommandSet, adds a subcommand
 * or a catalogue filler to it, and goes through RunDevsim. The echo subcommand hands its option
 * value back twice, on the output stream and in a string owned by the test, so parsing and running
 * can be checked apart. One test starts devsim twice on the same device root and removes that root
 * itself at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/catalogue.h"
#include "tools/devsim/devsim_cli.h"

namespace devsim_cli_test {

namespace {

// A subcommand as another module would add it.
devsim::SubcommandFactory EchoSubcommand(std::string* seen) {
  return [seen](devsim::DeviceSettings&) {
    // Made afresh on each call of the factory and held jointly by the option handler and the run
    // lambda, so it outlives this call. It stays "none" when --text is not given. The seen pointer
    // is not owned: its string must outlive the run.
    auto text = std::make_shared<std::string>("none");
    devsim::Subcommand sub;
    sub.name = "echo";
    sub.summary = "prints its --text after the device ran";
    sub.options = {{"--text", "TEXT", "what to print", [text](const std::string& v, std::string&) {
                      *text = v;
                      return true;
                    }}};
    sub.run = [text, seen](devsim::Session& s) {
      s.RunFor(s.Settings().seconds);
      *seen = *text;
      s.Out() << "echo " << *text << "\n";
      return 0;
    };
    return sub;
  };
}

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result RunDevsim(const devsim::CommandSet& set, std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = set.Main(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(Devsim, HelpDocumentsEveryOption) {
  devsim::CommandSet set;
  std::string seen;
  set.AddSubcommand("echo", "prints its --text", EchoSubcommand(&seen));
  Result top = RunDevsim(set, {"--help"});
  EXPECT_EQ(top.code, 0);
  devsim::DeviceSettings scratch;
  // scratch takes no part in a run; it is there because DeviceOptions needs settings to build the
  // option list from.
  for (const auto& opt : devsim::DeviceOptions(scratch)) {
    EXPECT_NE(top.out.find(opt.name), std::string::npos) << opt.name;
    EXPECT_FALSE(opt.help.empty()) << opt.name;
  }
  EXPECT_NE(top.out.find("echo"), std::string::npos);
  Result sub = RunDevsim(set, {"echo", "--help"});
  EXPECT_EQ(sub.code, 0);
  EXPECT_NE(sub.out.find("--text TEXT"), std::string::npos);
  EXPECT_NE(sub.out.find("--seconds"), std::string::npos);
}

TEST(Devsim, BadOptionsGetAClearMessageAndFail) {
  devsim::CommandSet set;
  std::string seen;
  set.AddSubcommand("echo", "prints its --text", EchoSubcommand(&seen));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The battery cases show the point form time:external:percent. 500:2:90 fails on an external
  // value of 2, 500:0:90 after 1000:1:100 because time runs backwards, and 0:0:101 on a charge
  // above 100.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--seconds"}, "option --seconds needs a value N"},
      {{"--seconds", "soon"}, "--seconds: not a number of seconds"},
      {{"--seconds", "-5"}, "--seconds: not a number of seconds"},
      {{"--pty-mode", "999"}, "--pty-mode: not an octal permission mode"},
      {{"--port", "COM1"}, "--port: expected PORT=tty:PATH"},
      {{"--port", "XX1=tty:/dev/null"}, "--port: bad port name"},
      {{"--start", "Windows\\x.exe"}, "--start: expected a device path"},
      {{"--realtime=yes"}, "option --realtime takes no value"},
      {{"stray"}, "unknown subcommand \"stray\""},
      {{"echo", "--text"}, "option --text needs a value TEXT"},
      {{"--registry-seed", "/nonexistent/seed.reg"}, "no such file"},
      {{"--start", "\\Windows\\Missing.exe"}, "cannot start \\Windows\\Missing.exe"},
      {{"--battery", "0:1:100,500:2:90"}, "bad battery point \"500:2:90\""},
      {{"--battery", "1000:1:100,500:0:90"}, "bad battery point \"500:0:90\""},
      {{"--battery", "0:0:101"}, "bad battery point"},
      {{"--suspend-ms", "-1"}, "bad --suspend-ms value"},
      {{"--sku", "3"}, "bad --sku value"},
  };
  for (const Case& c : cases) {
    Result r = RunDevsim(set, c.args);
    EXPECT_NE(r.code, 0) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with "devsim".
    EXPECT_EQ(r.err.rfind("devsim", 0), 0u) << r.err;
  }
}

TEST(Devsim, ReportsWhatTheDeviceHolds) {
  devsim::CommandSet set;
  set.AddCatalogueFiller([](ce::sim::Device& d) {
    ce::sim::InstallProgram(d, u"\\Windows\\Navigator.exe", ce::sim::StubProgram("Navigator.exe"));
  });
  // The process id keeps test processes running side by side out of each other's root.
  std::string root = (std::filesystem::temp_directory_path() / ("devsim-test-" + std::to_string(::getpid()))).string();
  Result r = RunDevsim(set, {"--root", root, "--start", "\\Windows\\Navigator.exe", "--seconds", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("device root: " + root), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\Windows\\Navigator.exe"), std::string::npos) << r.out;
  const size_t programs = r.out.find("catalogue programs:");
  ASSERT_NE(programs, std::string::npos) << r.out;
  // Cuts out the single line that starts at "catalogue programs:", because the program's path also
  // appears elsewhere in the output. The space before the name keeps a match on the tail of a
  // longer path out.
  EXPECT_NE(r.out.substr(programs, r.out.find('\n', programs) - programs).find(" Navigator.exe"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("device time 2000 ms"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(root));  // a given root is kept
  Result scripted = RunDevsim(
      set, {"--root", root, "--battery", "0:1:100,1000:0:100,11000:0:50", "--storage-card", "--seconds", "6"});
  // At 6000 ms the script is halfway between 1000 ms (100 %) and 11000 ms (50 %), so the charge
  // expected is 100 - 50 * 5000 / 10000 = 75.
  EXPECT_EQ(scripted.code, 0) << scripted.err;
  EXPECT_NE(scripted.out.find("power: external 0, battery 75 %"), std::string::npos) << scripted.out;
  EXPECT_NE(scripted.out.find("storage card: in"), std::string::npos) << scripted.out;
  std::filesystem::remove_all(root);
}

TEST(Devsim, SubcommandRunsWithItsOptions) {
  devsim::CommandSet set;
  std::string seen;
  set.AddSubcommand("echo", "prints its --text", EchoSubcommand(&seen));
  // Covers both ways of giving a value, as the next argument and joined with "=", and a device
  // option after the subcommand's own.
  Result r = RunDevsim(set, {"echo", "--text", "hi", "--seconds=1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(seen, "hi");
  EXPECT_EQ(r.out, "echo hi\n");
}

}  // namespace

}  // namespace devsim_cli_test
