#include "tools/devsim/monkey_subcommand.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/power_cut.h"
#include "ce/sim/sample_media.h"
#include "tools/devsim/monkey_checks.h"
#include "tools/devsim/monkey_cut.h"
#include "tools/devsim/random_hand.h"

namespace devsim {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultHandSeconds = 60;  // device seconds of the hand in the first run
constexpr int kPowerOnHandSeconds = 20;  // and in the power-on after a cut
constexpr int kCheckSeconds = 35;        // the last power-on, without a hand
constexpr uint64_t kPowerOnSeedSalt = 0x5DEECE66Dull;
constexpr uint64_t kPhonePercent = 70;  // seeds with a trusted phone
constexpr int kPhoneConnectsAt = 14;    // device second of a trusted phone's hands-free connection
constexpr int kPowerOnEnd = kBootSeconds + kPowerOnHandSeconds;
constexpr const char* kPhoneAddress = "00112233AABB";

struct Scenario {
  uint64_t seed = 0;
  int width = 480, height = 272;
  int seconds = kDefaultHandSeconds;
  std::vector<std::string> events;      // "T:NAME" of the first run
  std::string cut;                      // the first run's --power-cut; empty: none
  std::optional<uint64_t> secondCutOp;  // inside the power-on's Kth operation on the file the first cut was in
  // The phone: trusted before the run (it connects by itself), its calls and its faults.
  bool phone = false;
  std::vector<std::string> rings;        // the phone scenario's "ring" lines
  std::vector<std::string> phoneFaults;  // the first run's fault script lines

  std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
  std::string Replay() const {
    return "devsim monkey --seed " + std::to_string(seed) + " --size " + Size() + " --seconds " +
           std::to_string(seconds);
  }
  std::string Describe() const {
    std::string d = Size() + ", " + std::to_string(seconds) + " s of taps";
    for (const std::string& e : events) d += ", event " + e;
    if (!cut.empty()) d += ", power cut " + cut;
    if (secondCutOp) d += ", a second cut inside operation " + std::to_string(*secondCutOp) + " of the power-on's save";
    if (phone) {
      d += ", a trusted phone";
      for (const std::string& r : rings) d += "; a call " + r.substr(r.find(" at=") + 1);
      for (const std::string& f : phoneFaults) d += "; phone fault " + f;
    }
    return d;
  }
};

// The scenario of a seed: every draw in a fixed order, so a seed is the same scenario everywhere.
Scenario Draw(uint64_t seed, std::optional<std::pair<int, int>> size, std::optional<int> seconds) {
  SeededDraw draw(seed);
  Scenario s;
  s.seed = seed;
  const bool small = draw.Chance(50);
  s.width = small ? 320 : 480;
  s.height = small ? 240 : 272;
  if (size) std::tie(s.width, s.height) = *size;
  if (seconds) s.seconds = *seconds;
  const int end = kBootSeconds + s.seconds;
  auto when = [&] { return draw.Between(kBootSeconds + 1, end - 1); };
  if (draw.Chance(30)) {
    const int64_t out = when();
    s.events.push_back(std::to_string(out) + ":card=out");
    if (draw.Chance(70))
      s.events.push_back(std::to_string(std::min<int64_t>(out + draw.Between(1, 10), end)) + ":card=in");
  }
  if (draw.Chance(25)) {
    const int64_t full = when();
    s.events.push_back(std::to_string(full) + ":store=full");
    if (draw.Chance(50))
      s.events.push_back(std::to_string(std::min<int64_t>(full + draw.Between(2, 20), end)) + ":store=room");
  }
  if (draw.Chance(65)) s.cut = DrawPowerCut(draw, end);
  if (!s.cut.empty() && draw.Chance(50)) s.secondCutOp = static_cast<uint64_t>(draw.Between(1, kSecondCutOps));
  // The phone, drawn after the rest so that a seed's taps, card, store and cut stay as they were.
  s.phone = draw.Chance(kPhonePercent);
  if (s.phone) {
    // Calls count from the phone's hands-free connection; some ring in the power-on too.
    for (int64_t n = draw.Between(0, 3); n > 0; --n) {
      std::string ring =
          std::string("ring phone=") + kPhoneAddress + " at=" +
          std::to_string(draw.Between(kBootSeconds - kPhoneConnectsAt, std::min(end, kPowerOnEnd) - kPhoneConnectsAt)) +
          " caller=0" + std::to_string(draw.Between(1000000, 9999999));
      if (draw.Chance(40)) ring += " answer_after=" + std::to_string(draw.Between(1, 8));
      if (draw.Chance(60)) ring += " hangup_after=" + std::to_string(draw.Between(1, 15));
      ring += " ring_for=" + std::to_string(draw.Between(3, 30));
      s.rings.push_back(ring);
    }
    // The phone drops its link, walks out of range for a while, or the module restarts.
    auto ms = [&] { return std::to_string(when() * 1000 + draw.Between(0, 999)); };
    for (int64_t n = draw.Between(0, 2); n > 0; --n) {
      switch (draw.Below(3)) {
        case 0:
          s.phoneFaults.push_back("disconnect t=" + ms());
          break;
        case 1:
          s.phoneFaults.push_back("out-of-range t=" + ms() + " " + std::to_string(draw.Between(3, 40) * 1000));
          break;
        default:
          s.phoneFaults.push_back("restart t=" + ms());
          break;
      }
    }
  }
  return s;
}

// The phone of a seed with a phone: a small phone book in both stores, a modem that connects,
// and the seed's calls.
std::string PhoneScenario(const Scenario& s) {
  std::ostringstream p;
  p << "module name=\"Navigator\" address=0018E4000001\n"
    << "phone address=" << kPhoneAddress << " name=\"Anna\" accept=2,3,5 profile_chars=21\n"
    << "store phone=" << kPhoneAddress << " store=1 format=1\n"
    << "contact phone=" << kPhoneAddress << " store=1 name=\"Bob\" number=0170123\n"
    << "contact phone=" << kPhoneAddress << " store=1 name=\"Carla\" number=0170456\n"
    << "store phone=" << kPhoneAddress << " store=2 format=2\n"
    << "contact phone=" << kPhoneAddress << " store=2 name=\"Dora\" number=0171789\n"
    << "modem phone=" << kPhoneAddress << " answer=CONNECT\n";
  for (const std::string& r : s.rings) p << r << "\n";
  return p.str();
}

// The phone trusted before the first run, with the module on and reconnecting by itself.
void TrustThePhone(const fs::path& root) {
  const fs::path data = root / "fs" / "ShellDisk" / "Shell" / "BtData";
  fs::create_directories(data);
  std::ofstream(data / "pairedlist", std::ios::binary) << kPhoneAddress << "|Anna||2\n";
  // Power on, no auto-receive, answer or display, reconnect; answer delay 5 s; order 0.
  const char settings[16] = {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  std::ofstream(data / "BTSettings.dat", std::ios::binary).write(settings, sizeof settings);
}

using Run = MonkeyRun;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// What the phone did in a run, from the module's log: calls that rang ("<H5>"), answers the
// device sent ("(a)"), links that ended ("<H1>" after the first) and module restarts ("<G>").
std::string PhoneSummary(const std::string& out) {
  const size_t links = Count(out, "< <H1>"), starts = Count(out, "< <G>");
  return std::to_string(Count(out, "< <H5>")) + " calls rang, " + std::to_string(Count(out, "> (a)")) +
         " answered on the device, " + std::to_string(links > 0 ? links - 1 : 0) + " links ended, " +
         std::to_string(starts > 0 ? starts - 1 : 0) + " module restarts";
}

// The card of every run: songs with their tags, a clip and a photo where the host can make them.
std::string MakeCard(const fs::path& dir) {
  std::string error;
  if (ce::sim::WriteSampleCard(dir, &error).empty() && !error.empty()) return error;
  fs::create_directories(dir / "Video");
  fs::create_directories(dir / "Photo");
  const std::string clip = (dir / "Video" / "clip.mp4").string();
  const std::string photo = (dir / "Photo" / "photo.jpg").string();
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -pix_fmt yuv420p "
      "-c:v mpeg4 '" +
      clip +
      "' && ffmpeg -v error -y -f lavfi -i testsrc=size=320x240 "
      "-frames:v 1 '" +
      photo + "'";
  if (std::system(make.c_str()) != 0) return {};  // the players still run, on the songs
  return {};
}

// One seed: the runs, each checked. Empty, or what broke.
std::string RunSeed(const Scenario& s, const fs::path& dir, const fs::path& card, std::ostream& out) {
  const fs::path root = dir / ("seed" + std::to_string(s.seed));
  std::error_code ec;
  fs::remove_all(root, ec);
  std::vector<std::string> device = {"--screen", s.Size(), "--root", root.string(), "--card", card.string()};
  if (s.phone) {
    const fs::path phones = dir / ("seed" + std::to_string(s.seed) + "_phones.txt");
    std::ofstream(phones) << PhoneScenario(s);
    device.insert(device.end(), {"--bt", phones.string()});
    TrustThePhone(root);
  }
  // Each run lists its file operations; the kept files before it are what its checks start from.
  const fs::path ops = dir / ("seed" + std::to_string(s.seed) + "_ops.txt");
  std::optional<KeptState> before;
  auto boot = [&](std::vector<std::string> more) {
    before = Kept(root);
    std::vector<std::string> args = {"boot", "--fs-log", ops.string()};
    args.insert(args.end(), device.begin(), device.end());
    args.insert(args.end(), more.begin(), more.end());
    return RunBuiltin(args);
  };
  std::vector<std::string> first = {"--seconds", std::to_string(kBootSeconds + s.seconds), "--random-hand",
                                    std::to_string(s.seed) + "@" + std::to_string(kBootSeconds)};
  for (const std::string& e : s.events) first.insert(first.end(), {"--event", e});
  if (!s.cut.empty()) first.insert(first.end(), {"--power-cut", s.cut});
  if (!s.phoneFaults.empty()) {
    const fs::path faults = dir / ("seed" + std::to_string(s.seed) + "_faults.txt");
    std::ofstream script(faults);
    for (const std::string& f : s.phoneFaults) script << f << "\n";
    first.insert(first.end(), {"--bt-faults", faults.string()});
  }
  const Run one = boot(first);
  if (std::string e = CheckRun(one); !e.empty()) return "the run: " + e;
  const std::string cutLine = LineWith(one.out, "power cut at ");
  out << "  run: " << (cutLine.empty() ? "no cut" : cutLine) << "\n";
  if (s.phone) out << "  phone: " << PhoneSummary(one.out) << "\n";
  if (std::string e = CheckKeptFiles(root); !e.empty()) return "after the run: " + e;
  if (std::string e = CheckSaidAndKept(one, ce::sim::ReadFileOpLog(ops), before, Kept(root), kBootSeconds * 1000);
      !e.empty())
    return "the run: " + e;
  if (!cutLine.empty()) {
    // The power-on after the cut, with a hand again; a second cut inside its own save of the
    // file the first cut was in.
    std::vector<std::string> again = {"--seconds", std::to_string(kBootSeconds + kPowerOnHandSeconds), "--random-hand",
                                      std::to_string(s.seed ^ kPowerOnSeedSalt) + "@" + std::to_string(kBootSeconds)};
    const size_t open = cutLine.find(" (");
    std::string file;
    if (open != std::string::npos) {
      const size_t path = cutLine.find(' ', open + 2);
      const size_t end = cutLine.find_first_of(" ,)", path + 1);
      if (path != std::string::npos && end != std::string::npos) file = cutLine.substr(path + 1, end - path - 1);
      const size_t leaf = file.find_last_of('\\');
      if (leaf != std::string::npos) file = file.substr(leaf + 1);
    }
    if (s.secondCutOp && !file.empty()) {
      again.insert(again.end(), {"--power-cut", "op=" + std::to_string(*s.secondCutOp) + ",file=" + file});
    }
    const Run two = boot(again);
    if (std::string e = CheckRun(two); !e.empty()) return "the power-on after the cut: " + e;
    const std::string secondLine = LineWith(two.out, "power cut at ");
    out << "  power-on: " << (secondLine.empty() ? "no cut" : secondLine) << "\n";
    if (std::string e = CheckKeptFiles(root); !e.empty()) return "after the power-on: " + e;
    if (std::string e = CheckSaidAndKept(two, ce::sim::ReadFileOpLog(ops), secondLine.empty() ? before : std::nullopt,
                                         Kept(root), kBootSeconds * 1000);
        !e.empty()) {
      return "the power-on after the cut: " + e;
    }
  }
  const Run last = boot({"--seconds", std::to_string(kCheckSeconds)});
  if (std::string e = CheckRun(last); !e.empty()) return "the last power-on: " + e;
  if (std::string e = CheckLauncher(last); !e.empty()) return e;
  if (std::string e = CheckKeptFiles(root); !e.empty()) return "after the last power-on: " + e;
  if (std::string e = CheckSaidAndKept(last, ce::sim::ReadFileOpLog(ops), before, Kept(root), INT64_MAX); !e.empty())
    return "the last power-on: " + e;
  fs::remove_all(root, ec);
  return {};
}

struct MonkeyState {
  std::optional<uint64_t> seed;
  std::optional<std::pair<uint64_t, uint64_t>> seeds;
  std::optional<std::pair<int, int>> size;
  std::optional<int> seconds;
  std::string keep;
};

bool ParseCount(const std::string& v, uint64_t* out) {
  char* end = nullptr;
  *out = std::strtoull(v.c_str(), &end, 10);
  return !v.empty() && v[0] != '-' && end != v.c_str() && *end == '\0';
}

}  // namespace

Subcommand MonkeySubcommand(DeviceSettings& settings) {
  auto state = std::make_shared<MonkeyState>();
  Subcommand sub;
  sub.name = "monkey";
  sub.summary =
      "A person who taps at random, with faults, from a seed: devsim boot with a card, a hand of taps, drags and key "
      "presses over every program, the card taken out and put back, a store that fills up, a power cut at a file "
      "operation and a second inside the next start's own save. After each run and power-on: no program ended, "
      "every kept file whole, the launcher on screen. A failing seed prints the command that replays it.";
  settings.image = "none";  // each run is a devsim boot of its own
  sub.options = {
      {"--seed", "N", "the scenario's seed",
       [state](const std::string& v, std::string& e) {
         uint64_t n = 0;
         if (!ParseCount(v, &n)) {
           e = "bad seed \"" + v + "\"";
           return false;
         }
         state->seed = n;
         return true;
       }},
      {"--seeds", "A-B", "every seed from A to B, each on its own; the failing ones are listed with their commands",
       [state](const std::string& v, std::string& e) {
         const size_t dash = v.find('-');
         uint64_t a = 0, b = 0;
         if (dash == std::string::npos || !ParseCount(v.substr(0, dash), &a) || !ParseCount(v.substr(dash + 1), &b) ||
             b < a) {
           e = "expected A-B with A <= B, got \"" + v + "\"";
           return false;
         }
         state->seeds = std::make_pair(a, b);
         return true;
       }},
      {"--size", "WxH", "the screen, 480x272 or 320x240 (default: drawn from the seed)",
       [state](const std::string& v, std::string& e) {
         if (v != "480x272" && v != "320x240") {
           e = "480x272 or 320x240, got \"" + v + "\"";
           return false;
         }
         state->size = v == "480x272" ? std::make_pair(480, 272) : std::make_pair(320, 240);
         return true;
       }},
      {"--seconds", "S", "device seconds of taps in the first run (default 60)",
       [state](const std::string& v, std::string& e) {
         uint64_t n = 0;
         if (!ParseCount(v, &n) || n < 2 || n > 3600) {
           e = "2 to 3600 seconds, got \"" + v + "\"";
           return false;
         }
         state->seconds = static_cast<int>(n);
         return true;
       }},
      {"--keep", "DIR", "keep the device roots and the card in DIR (default: a temporary folder, removed)",
       [state](const std::string& v, std::string&) {
         state->keep = v;
         return true;
       }},
  };
  sub.configure = [state](DeviceSettings&) -> std::string {
    if (!state->seed && !state->seeds) return "--seed N or --seeds A-B is needed";
    return {};
  };
  sub.run = [state](Session& session) -> int {
    std::ostream& out = session.Out();
    const fs::path dir = state->keep.empty()
                             ? fs::temp_directory_path() / ("devsim-monkey-" + std::to_string(::getpid()))
                             : fs::path(state->keep);
    std::error_code ec;
    fs::create_directories(dir / "card", ec);
    if (std::string e = MakeCard(dir / "card"); !e.empty()) {
      session.Err() << "devsim monkey: cannot make the card: " << e << "\n";
      return 1;
    }
    const uint64_t first = state->seed ? *state->seed : state->seeds->first;
    const uint64_t last = state->seed ? *state->seed : state->seeds->second;
    std::vector<std::string> failed;
    for (uint64_t seed = first;; ++seed) {
      const Scenario s = Draw(seed, state->size, state->seconds);
      out << "seed " << seed << ": " << s.Describe() << "\n";
      const std::string broke = RunSeed(s, dir, dir / "card", out);
      if (broke.empty()) {
        out << "  held: no program ended, every kept file whole, the launcher on screen\n";
      } else {
        out << "  BROKEN: " << broke << "\n  replay: " << s.Replay() << "\n";
        failed.push_back(s.Replay());
      }
      if (seed == last) break;
    }
    out << "seeds " << first << "-" << last << ": " << (last - first + 1) << " run, " << failed.size() << " failed\n";
    for (const std::string& f : failed) out << "  " << f << "\n";
    if (state->keep.empty()) fs::remove_all(dir, ec);
    return failed.empty() ? 0 : 1;
  };
  return sub;
}

}  // namespace devsim
