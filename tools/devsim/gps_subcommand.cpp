#include "tools/devsim/gps_subcommand.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>
#include <string_view>
#include <filesystem>
#include <ctime>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "ce/files.h"
#include "engine/orb/orb_model_blocks.h"
#include "tools/orbgen/orbgen_model.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/serial.h"
#include "ce/systime.h"
#include "engine/sentences/host_sentence.h"
#include "engine/program/positor_program.h"
#include "tools/bbsim/bb_device.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_obs.h"
#include "tools/bbsim/scenario_sbas.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/devsim/gps_assist.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_orbit_state.h"
#include "tools/devsim/gps_port.h"
#include "tools/devsim/gps_rules.h"
#include "tools/devsim/gps_run_reader.h"

namespace devsim {
namespace {

constexpr char16_t kPositorPath[] = u"\\Windows\\Positor.exe";
constexpr char16_t kKorPath[] = u"\\Windows\\kor.cfg";
constexpr char kAppPort[] = "COM9:";

struct GpsCommand {
  double second;
  std::string sentence;
};

// The assistance source: its file and the approximate position it gives.
struct GpsAssistSource {
  std::string path;
  RinexNavFile nav;
  bool have_position = false;
  double position[3] = {0, 0, 0};
};

// What the source sent and what the port answered.
struct GpsAssistOutcome {
  bool ran = false;
  double gps_s = 0;
  size_t sentences = 0, taken = 0, refused = 0, unanswered = 0;
  std::vector<int> svs;
};

struct GpsOptions {
  std::string nmea_path;  // "-" standard output
  std::string kor_path;
  std::string faults_path;
  std::string report_path;
  std::string faults_text;  // the --faults script, for the rules' spans
  bool rules = false;       // the run is held to the search's rules
  bool cpu = false;         // the summary gives the engine's processor time per epoch
  GpsPtyFeed pty_feed;      // what the outside program reads on --pty
  std::vector<GpsCommand> commands;
  std::shared_ptr<GpsAssistSource> assist;
  bool have_assist_position = false;
  double assist_position[3] = {0, 0, 0};
  bbsim::ScenarioConfig sky;
  bool have_truth = false;         // the scenario's true position is known
  GpsTruthTrack truth;             // where it is at each fix's time
  std::vector<uint8_t> orb_model;  // the orbit model of the data's date, for the device
  std::string orb_note;            // why the device keeps the image's model
  int32_t orb_model_mjd = 0;
  bool orb_model_ours = false;    // the device's model is that one (not the root's own)
  bool orb_stores_reset = false;  // the root's stores, made under a newer model, started anew
  GpsOrbState orb_start;          // the module as the engine finds it at its start
};

// The sky's options in the order of their help text, with their value names.
struct SkyOptionName {
  const char* name;
  const char* metavar;
};
constexpr SkyOptionName kSkyOptions[] = {
    {"nav", "FILE"},
    {"truth", "X,Y,Z"},
    {"truth-llh", "LAT,LON,H"},
    {"obs", "FILE"},
    {"start", "\"YYYY-MM-DD HH:MM:SS\""},
    {"sbas", "FILE"},
    {"noise", "METRES"},
    {"seed", "N"},
    {"velocity", "VE,VN,VU"},
    {"turns", "DEG_S,STRAIGHT_S,TURN_S"},
    {"speed-profile", "T:V,T:V,..."},
    {"bias", "PRN,METRES[,FROM_S]"},
};

// The help of one sky option: its line of the simulator's help text (after the value name)
// and the indented lines that continue it.
std::string SkyOptionHelp(const std::string& name, const std::string& metavar) {
  std::istringstream in(bbsim::ScenarioOptionHelp());
  std::string line, help;
  bool in_option = false;
  const std::string head = "  --" + name + " " + metavar;
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) == 0) {
      help = line.substr(head.size());
      in_option = true;
    } else if (in_option && line.rfind("    ", 0) == 0) {
      help += " " + line;
    } else {
      in_option = false;
    }
  }
  const size_t first = help.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::string out;
  for (size_t i = first; i < help.size(); ++i) {
    if (help[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out += help[i];
  }
  return out;
}

// The closing note of the simulator's help text (the lines that name no option).
std::string SkyHelpNote() {
  std::istringstream in(bbsim::ScenarioOptionHelp());
  std::string line, note;
  while (std::getline(in, line)) {
    if (line.rfind("  --", 0) == 0 || line.rfind("    ", 0) == 0) continue;
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) note += (note.empty() ? "" : " ") + line.substr(first);
  }
  return note;
}

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// The orbit extension's model for recorded ephemerides: issued three days before the earliest
// of them, so that it is the same on every run on the file and every ephemeris is younger.
void MakeOrbModel(const RinexNavFile& nav, GpsOptions* options) {
  if (nav.eph.empty()) return;
  double first = 0.0;
  for (const RinexNavEph& e : nav.eph) {
    const double t = e.toc_week * 604800.0 + e.toc_sow;
    if (first == 0.0 || t < first) first = t;
  }
  const int64_t first_utc_ms = bbsim::Bbsim_Gps_To_Utc_Ms(first, nav.header);
  const std::string folder = NAV_DEVSIM_ORB_DATA;
  orbgen::OrbData data;
  std::string error;
  if (!std::filesystem::exists(std::filesystem::path(folder) / "eop_daily.txt") ||
      !orbgen::ReadOrbData(folder, &data, &error) || data.eop.empty()) {
    options->orb_note = "no orbit tables in " + folder + (error.empty() ? "" : ": " + error);
    return;
  }
  orbgen::ModelOptions model;
  model.to_mjd = static_cast<int32_t>(first_utc_ms / 86400000 + 40587 - 3);
  model.from_mjd = std::max(model.to_mjd - 399, data.eop.front().mjd);
  if (!orbgen::BuildModelFile(data, model, &options->orb_model, &error)) {
    options->orb_model.clear();
    options->orb_note = error;
    return;
  }
  options->orb_model_mjd = model.to_mjd;
}

// The model's stamp (year and week of its issue) as the module compares it; -1 when the bytes
// hold no usable model (too short, withdrawn, or a format number the module refuses, such as a
// withdrawal that a power cut left half written).
int ModelStamp(const uint8_t* bytes, size_t size) {
  if (size < orb::model::kHeaderSize) return -1;
  OrbModelHeader header;
  std::copy_n(bytes, orb::model::kHeaderSize, header.bytes.begin());
  if (Orb_Header_Format(header) != orb::model::kFormatNumber) return -1;
  return Orb_Header_Year(header) * 100 + Orb_Header_Week(header);
}

// Puts the model where the engine (and the supervisor) read it, unless the root holds one
// issued no later (one placed there for the data, which the stores may have been made with).
// Whether the engine's copy is this model.
bool InstallOrbModel(ce::sim::Device& device, const std::vector<uint8_t>& bytes, std::string* error) {
  bool ours = true;
  const int stamp = ModelStamp(bytes.data(), bytes.size());
  for (const char* place : {"ORBT000A", "ShellDisk/Shell/ORBT000A"}) {
    const std::filesystem::path path = device.FileSystemRoot() / place;
    std::string old;
    if (ReadText(path.string(), &old)) {
      const int held = ModelStamp(reinterpret_cast<const uint8_t*>(old.data()), old.size());
      const bool same = old.size() == bytes.size() && std::memcmp(old.data(), bytes.data(), bytes.size()) == 0;
      if (same || (held >= 0 && held <= stamp)) {
        if (!same && place == std::string("ORBT000A")) ours = false;
        continue;
      }
    }
    if (!orbgen::WriteFile(path.string(), bytes, error)) return false;
  }
  return ours;
}

// What the orbit extension did: satellites with stored predictions (read back from its files
// after the run) and the predicted ephemerides the engine took (its debug lines).
std::string OrbLine(ce::sim::Device& device, const GpsOptions& options) {
  if (options.orb_model.empty()) return "orbit extension: the image's model (" + options.orb_note + ")\n";
  int taken = 0;
  constexpr std::string_view kTaken = "Positor: predicted ephemerides taken for ";
  for (const std::string& line : device.DebugLog()) {
    if (line.rfind(kTaken, 0) == 0) taken += std::atoi(line.c_str() + kTaken.size());
  }
  const GpsOrbState end = GpsOrb_State(device.FileSystemRoot());
  const int64_t days = options.orb_model_mjd - 40587;
  const std::time_t t = static_cast<std::time_t>(days * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::ostringstream o;
  o << "orbit extension: " << (options.orb_model_ours ? "model issued " + std::string(date) : "the root's own model");
  if (options.orb_stores_reset) o << " (the root's stores, made under a newer model, started anew)";
  if (!options.orb_start.runs) {
    o << "; off: " << options.orb_start.why << "\n";
    return o.str();
  }
  o << "; predictions stored for " << end.predicted
    << " satellites; predicted ephemerides taken by the engine: " << taken;
  if (!end.runs) o << "; the module turned off during the run: " << end.why;
  o << "\n";
  return o.str();
}

bool WriteDeviceFile(const char16_t* path, const std::string& text) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE) return false;
  ce::DWORD written = 0;
  const bool ok =
      ce::WriteFile(f, text.data(), static_cast<ce::DWORD>(text.size()), &written, nullptr) && written == text.size();
  ce::CloseHandle(f);
  return ok;
}

// The application: opens the engine's port, reads everything, writes the commands at their
// device seconds. Runs on a guest thread until `end_ms`.
// UTC of the device clock, ms since 1970.
int64_t DeviceUtcMs() {
  ce::SYSTEMTIME st{};
  ce::GetSystemTime(&st);
  ce::FILETIME ft{};
  ce::SystemTimeToFileTime(&st, &ft);
  const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
  return static_cast<int64_t>((t - kUnixEpochFileTime) / 10000);
}

// Writes the assistance commands one at a time: each waits for its "$PNVQ001" reply, and one
// left unanswered for a second is written again.
class AssistWriter {
 public:
  AssistWriter(std::vector<std::string> sentences, GpsAssistOutcome* outcome)
      : sentences_(std::move(sentences)), outcome_(outcome) {
    outcome_->sentences = sentences_.size();
  }

  // What the port gave since the last command was written (kept only while one waits).
  void Heard(const char* data, size_t size) {
    if (written_) heard_.append(data, size);
  }

  void Step(ce::HANDLE port) {
    if (next_ >= sentences_.size()) return;
    const std::string& s = sentences_[next_];
    if (written_) {
      const std::string reply = "$PNVQ001," + s.substr(5, 3) + ",";
      const size_t at = heard_.find(reply);
      if (at != std::string::npos && at + reply.size() < heard_.size()) {
        ++(heard_[at + reply.size()] == '3' ? outcome_->taken : outcome_->refused);
        written_ = false;
        ++next_;
        tries_ = 0;
        return Step(port);
      }
      if (ce::GetTickCount() - written_ms_ < kReplyWaitMs) return;
      if (tries_ >= kTries) {
        ++outcome_->unanswered;
        written_ = false;
        ++next_;
        tries_ = 0;
        return Step(port);
      }
    }
    ce::DWORD done = 0;
    ce::WriteFile(port, sentences_[next_].data(), static_cast<ce::DWORD>(sentences_[next_].size()), &done, nullptr);
    written_ = true;
    written_ms_ = ce::GetTickCount();
    heard_.clear();
    ++tries_;
  }

 private:
  static constexpr uint32_t kReplyWaitMs = 1000;
  static constexpr int kTries = 3;
  std::vector<std::string> sentences_;
  GpsAssistOutcome* outcome_;
  size_t next_ = 0;
  bool written_ = false;
  uint32_t written_ms_ = 0;
  std::string heard_;
  int tries_ = 0;
};

void RunApplication(const std::vector<GpsCommand>& commands, const GpsAssistSource* assist, uint32_t end_ms,
                    const std::function<bool()>& power_gone, std::ostream* live, ce::DWORD* status,
                    GpsRunReader* reader, GpsAssistOutcome* assist_outcome) {
  GpsPortClient client(std::u16string(kAppPort, kAppPort + sizeof kAppPort - 1));
  while (!client.Open() && ce::GetTickCount() < end_ms) ce::Sleep(100);
  if (!client.IsOpen()) {
    *status = Positor_Read_Status();  // the engine never offered its port: say how it ended
    return;
  }
  const ce::HANDLE port = client.Handle();
  size_t next_command = 0;
  // The assistance source answers as soon as the engine runs and writes its own sentences (the
  // port's no-fix set comes from the driver at the open, and the engine's no-fix sets start
  // while it still boots its baseband; it takes a time only once it runs: its "Status" 1), with
  // the device clock's time.
  std::unique_ptr<AssistWriter> assist_writer;
  while (ce::GetTickCount() < end_ms && !power_gone()) {
    // The engine's own sentences follow the port's no-fix set, which the driver gives at the open:
    // a second GGA.
    if (assist != nullptr && !assist_writer && reader->Summary().gga >= 2 && Positor_Read_Status() == 1) {
      assist_outcome->ran = true;
      assist_outcome->gps_s = GpsAssist_Gps_Seconds(DeviceUtcMs(), assist->nav.header);
      GpsAssistSet set =
          GpsAssist_Build(assist->nav, assist_outcome->gps_s, assist->have_position ? assist->position : nullptr);
      assist_outcome->svs = set.svs;
      assist_writer = std::make_unique<AssistWriter>(std::move(set.sentences), assist_outcome);
    }
    if (assist_writer) assist_writer->Step(port);
    while (next_command < commands.size() && ce::GetTickCount() >= commands[next_command].second * 1000.0) {
      const std::string& s = commands[next_command].sentence;
      ce::DWORD written = 0;
      ce::WriteFile(port, s.data(), static_cast<ce::DWORD>(s.size()), &written, nullptr);
      ++next_command;
    }
    std::string_view got;
    double device_s = 0;
    if (!client.Read(&got, &device_s)) break;
    if (!got.empty()) {
      reader->Add(got.data(), got.size(), device_s);
      if (assist_writer) assist_writer->Heard(got.data(), got.size());
      if (live != nullptr) live->write(got.data(), static_cast<std::streamsize>(got.size())).flush();
    }
  }
  *status = Positor_Read_Status();
  if (power_gone()) return;  // nothing runs on a device without power
  // End the engine as an application would: "$PNVQ999", then wait (bounded) for "Status" 3,
  // so that the engine saves its store and its threads end before the device does.
  if (client.IsOpen() && Positor_Read_Status() == 1) {
    const std::string quit = Host_Frame_Sentence("PNVQ999");
    ce::DWORD written = 0;
    ce::WriteFile(port, quit.data(), static_cast<ce::DWORD>(quit.size()), &written, nullptr);
    for (int i = 0; i < 50 && Positor_Read_Status() != 3; ++i) {
      std::string_view got;
      double device_s = 0;
      if (!client.Read(&got, &device_s)) break;
    }
  }
}

// "devsim gps: assistance at week W s S: ..." for the summary.
std::string AssistLine(const GpsAssistOutcome& a) {
  const int week = static_cast<int>(a.gps_s / 604800.0);
  char head[96];
  std::snprintf(head, sizeof head, "devsim gps: assistance at GPS week %d s %.1f: %zu commands, %zu taken", week,
                a.gps_s - week * 604800.0, a.sentences, a.taken);
  std::string line = head;
  if (a.refused != 0) line += ", " + std::to_string(a.refused) + " refused";
  if (a.unanswered != 0) line += ", " + std::to_string(a.unanswered) + " unanswered";
  line += "; ephemerides of " + std::to_string(a.svs.size()) + " SVs (";
  for (size_t i = 0; i < a.svs.size(); ++i) {
    if (i != 0) line += ' ';
    line += std::to_string(a.svs[i]);
  }
  return line + ")\n";
}

// The fault script's faults as the search draws them, for the spans the rules excuse. A withheld
// acknowledgement or a missed command acts on a command of the start-up: taken to fall in the boot.
GpsSearchRun ScriptRun(const std::string& script, double seconds) {
  GpsSearchRun run;
  run.seconds = seconds;
  std::vector<bbsim::Fault> faults;
  std::string error;
  if (!bbsim::ParseFaultScript(script, &faults, &error)) return run;
  for (const bbsim::Fault& f : faults) {
    GpsSearchFault g;
    g.tx = f.tx;
    g.rx = !f.tx;
    g.start_s = f.by_byte ? 0 : static_cast<double>(f.at) / 1000.0;
    if (f.by_byte) g.byte = static_cast<int64_t>(f.at);
    g.stage = f.stage;
    switch (f.kind) {
      case bbsim::Fault::Kind::Lose:
        g.kind = GpsSearchFault::Kind::kLose;
        g.amount = static_cast<int>(f.amount);
        g.length_s = static_cast<double>(f.length_ms) / 1000.0;
        break;
      case bbsim::Fault::Kind::Mute:
        g.kind = GpsSearchFault::Kind::kMute;
        g.length_s = f.amount / 1000.0;
        break;
      case bbsim::Fault::Kind::Delay:
        g.kind = GpsSearchFault::Kind::kDelay;
        g.length_s = f.amount / 1000.0;
        break;
      case bbsim::Fault::Kind::Reset:
        g.kind = GpsSearchFault::Kind::kReset;
        break;
      case bbsim::Fault::Kind::WithholdAck:
      case bbsim::Fault::Kind::MissCommand:
        g.kind = GpsSearchFault::Kind::kCorrupt;
        g.stage = 0;
        break;
      default:
        g.kind = GpsSearchFault::Kind::kCorrupt;
        g.amount = static_cast<int>(f.amount);
        break;
    }
    run.faults.push_back(g);
  }
  return run;
}

// The rules a run of --rules broke, from its --nmea and --report files.
std::vector<GpsRuleBreach> RunBreaches(const GpsOptions& options, double seconds, int status) {
  std::string port, report;
  if (!ReadText(options.nmea_path, &port) || !ReadText(options.report_path, &report))
    return {{"status", seconds, "cannot read the run's --nmea or --report file"}};
  GpsRunFacts facts;
  facts.seconds = seconds;
  facts.status = status;
  facts.faults = GpsRules_Spans(ScriptRun(options.faults_text, seconds));
  return GpsRules_Check(port, GpsFix_Read_Csv(report), facts);
}

}  // namespace

bool ParseGpsCommand(const std::string& value, double* second, std::string* sentence) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= value.size()) return false;
  char* end = nullptr;
  const std::string number = value.substr(0, colon);
  const double t = std::strtod(number.c_str(), &end);
  if (end == nullptr || *end != '\0' || !(t >= 0) || t > 4.0e6) return false;
  std::string text = value.substr(colon + 1);
  if (text.find('*') == std::string::npos) {
    std::string body = text[0] == '$' ? text.substr(1) : text;
    text = Host_Frame_Sentence(body);
  }
  *second = t;
  *sentence = text;
  return true;
}

Subcommand GpsSubcommand(DeviceSettings& settings) {
  auto options = std::make_shared<GpsOptions>();
  auto sim = std::make_shared<bbsim::BbSim>();
  Subcommand sub;
  sub.name = "gps";
  sub.summary =
      "Runs the GPS engine Positor with the simulated baseband on its port and writes what an application "
      "reads from the engine's port (COM9:). Ends with a one-line summary on standard error. The baseband "
      "tracks a simulated sky; the device's clock starts at the sky's start time. " +
      SkyHelpNote();
  settings.seconds = 30;
  settings.programs.push_back("\\Windows\\Positor.exe");
  sub.options = {
      {"--nmea", "FILE", "write all text read from the port to FILE (- for standard output)",
       [options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a file name";
           return false;
         }
         options->nmea_path = v;
         return true;
       }},
      {"--pty", "LINK",
       "bridge the engine's port to a pseudo-terminal, linked at LINK, for an outside program, the port's only "
       "reader (not with --nmea, --cmd or --assist, which read the port here)",
       [&settings, options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a link path";
           return false;
         }
         // The sentences the outside program reads are summed up and reported here as well.
         GpsPtyFeed* feed = &options->pty_feed;
         settings.bridges.push_back({kAppPort, v, [feed](const uint8_t* data, size_t size) { feed->Add(data, size); }});
         return true;
       }},
      {"--cpu", "",
       "end the summary with the engine's processor time per epoch (a measurement of the host, which differs "
       "from run to run)",
       [options](const std::string&, std::string&) {
         options->cpu = true;
         return true;
       }},
      {"--cmd", "T:TEXT",
       "write TEXT to the port at device second T (\"*\", checksum and CR LF added when TEXT has no \"*\"); may repeat",
       [options](const std::string& v, std::string& e) {
         GpsCommand c;
         if (!ParseGpsCommand(v, &c.second, &c.sentence)) {
           e = "expected T:TEXT, e.g. 5:$PNVQ605";
           return false;
         }
         options->commands.push_back(c);
         return true;
       }},
      {"--report", "FILE",
       "write each GGA sentence's fix as CSV to FILE, with its north/east/up error when the true position is known",
       [options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a file name";
           return false;
         }
         options->report_path = v;
         return true;
       }},
      {"--assist", "FILE",
       "act as a network assistance source: once the engine writes to the port, write to it, as \"$PNVQ\" assistance "
       "commands "
       "(710 ephemeris, 712 time, 713 position, 715 ionosphere, 716 UTC), the device clock's time, the "
       "--assist-position, "
       "the ionosphere and UTC parameters of the RINEX navigation FILE's header and its ephemerides valid then; a "
       "malformed FILE is refused",
       [options](const std::string& v, std::string& e) {
         auto source = std::make_shared<GpsAssistSource>();
         if (!GpsAssist_Load(v, &source->nav, &e)) return false;
         source->path = v;
         options->assist = source;
         return true;
       }},
      {"--assist-position", "X,Y,Z",
       "the assistance's approximate position, ECEF metres (sent as a 3 km uncertain position; only the "
       "ephemerides of satellites above the horizon there are sent)",
       [options](const std::string& v, std::string& e) {
         if (!GpsAssist_Parse_Position(v, options->assist_position, &e)) return false;
         options->have_assist_position = true;
         return true;
       }},
      {"--kor", "FILE", "lines added to the device's kor.cfg (DSP_COM 1, baudrate 921600)",
       [options](const std::string& v, std::string& e) {
         std::string text;
         if (!ReadText(v, &text)) {
           e = "cannot read " + v;
           return false;
         }
         options->kor_path = v;
         return true;
       }},
      {"--faults", "FILE", "fault script of the simulated baseband",
       [options, sim](const std::string& v, std::string& e) {
         std::string text;
         if (!ReadText(v, &text)) {
           e = "cannot read " + v;
           return false;
         }
         std::string error;
         if (!sim->LoadFaults(text, &error)) {
           e = v + ": " + error;
           return false;
         }
         options->faults_path = v;
         options->faults_text = text;
         return true;
       }},
      {"--rules", "",
       "hold the run to the rules devsim gps-search holds each run to (no quality-1 fix over 30 m off or ten times "
       "its claim, none at speed with a course off its true one, a first fix within 120 s, a fix again within 60 s of "
       "a --faults fault's end and never a minute "
       "apart while reports flow, the engine running, the sentence contract), judged from the --nmea FILE and the "
       "--report FILE it needs: a line per broken rule after the summary, and exit status 1",
       [options](const std::string&, std::string&) {
         options->rules = true;
         return true;
       }},
  };
  for (const SkyOptionName& o : kSkyOptions) {
    const std::string name = o.name;
    if (!bbsim::IsScenarioOption(name)) continue;
    std::string help = SkyOptionHelp(name, o.metavar);
    if (name == "start") help += "; a device path (\\Windows\\X.exe) starts that program instead";
    sub.options.push_back(
        {"--" + name, o.metavar, help, [options, &settings, name](const std::string& v, std::string& e) {
           // "--start \\Windows\\X.exe" stays the device's program option.
           if (name == "start" && !v.empty() && v.front() == '\\') {
             settings.programs.push_back(v);
             return true;
           }
           if (bbsim::ParseScenarioOption(name, v, &options->sky, &e)) return true;
           const std::string own = "--" + name + " ";
           if (e.rfind(own, 0) == 0) e.erase(0, own.size());
           return false;
         }});
  }
  sub.configure = [options, sim](DeviceSettings& device) -> std::string {
    std::string error;
    // The port opens for one reader at a time: the outside program's or this command's.
    const bool bridged = std::any_of(device.bridges.begin(), device.bridges.end(), [](const BridgeSetting& b) {
      return std::equal(b.port.begin(), b.port.end(), kAppPort, kAppPort + sizeof kAppPort - 1,
                        [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == y; });
    });
    if (options->rules && (options->nmea_path.empty() || options->nmea_path == "-" || options->report_path.empty()))
      return "--rules judges the run from its files: it needs --nmea FILE and --report FILE";
    if (bridged && (!options->nmea_path.empty() || !options->commands.empty() || options->assist)) {
      return "--pty gives the engine's port to the outside program alone: --nmea, --cmd and --assist read it "
             "here, so they go without --pty";
    }
    if (options->have_assist_position) {
      if (!options->assist) return "--assist-position needs --assist";
      options->assist->have_position = true;
      for (int i = 0; i < 3; ++i) options->assist->position[i] = options->assist_position[i];
    }
    if (!options->sky.obs_path.empty()) {
      const double* v = options->sky.velocity_enu;
      if (v[0] != 0 || v[1] != 0 || v[2] != 0 || !options->sky.biases.empty() || options->sky.turn_rate_deg_s != 0 ||
          !options->sky.speed_profile.empty()) {
        return "--velocity, --turns, --speed-profile and --bias need a simulated sky, not recorded observations "
               "(--obs)";
      }
      // Recorded observations, replayed at the file's own times.
      auto obs = std::make_shared<bbsim::ObsScenario>();
      if (!obs->Init(options->sky, &error)) return error;
      // The station's position from the file's header is the truth.
      options->have_truth = obs->Obs().header.has_position;
      for (int i = 0; i < 3; ++i) options->truth.start_ecef[i] = obs->Obs().header.position[i];
      device.bootUtcMs = bbsim::Bbsim_Gps_To_Utc_Ms(obs->StartWeek() * 604800.0 + obs->StartSow(), obs->Nav().header);
      MakeOrbModel(obs->Nav(), options.get());
      std::shared_ptr<bbsim::Scenario> scenario;
      if (!bbsim::Bbsim_Add_Sbas_Log(obs, options->sky, &scenario, &error)) return error;
      sim->SetScenario(scenario);
      return {};
    }
    auto sky = std::make_shared<bbsim::SkyScenario>();
    if (!sky->Init(options->sky, &error)) return error;
    device.bootUtcMs = sky->StartUtcMs();
    if (!options->sky.nav_path.empty()) MakeOrbModel(sky->Nav(), options.get());
    // A simulated sky has a true position: the given one or the default site, moving on the
    // scenario's straight line from the first epoch (the device's boot).
    options->have_truth = true;
    for (int i = 0; i < 3; ++i) options->truth.start_ecef[i] = options->sky.truth[i];
    bbsim::ScenarioVelocityEcef(options->sky, options->truth.velocity);
    options->truth.turn_rate_deg_s = options->sky.turn_rate_deg_s;
    options->truth.turn_straight_s = options->sky.turn_straight_s;
    options->truth.turn_s = options->sky.turn_s;
    options->truth.speed_profile = options->sky.speed_profile;
    options->truth.start_utc_s = static_cast<double>(sky->StartUtcMs() % 86400000) / 1000.0;
    options->truth.start_unix_s = static_cast<double>(sky->StartUtcMs()) / 1000.0;
    std::shared_ptr<bbsim::Scenario> scenario;
    if (!bbsim::Bbsim_Add_Sbas_Log(sky, options->sky, &scenario, &error)) return error;
    sim->SetScenario(scenario);
    return {};
  };
  sub.prepare = [options, sim](Session& session) -> std::string {
    ce::sim::Device& device = session.Device();
    if (!Positor_Install(device, kPositorPath)) return "cannot install Positor";
    // The device's own settings: the baseband on COM1 at 921600 bit/s (the download of its
    // program then takes a third of a second); a --kor file's lines come after and override.
    std::string kor = "DSP_COM 1\nbaudrate 921600\n";
    if (!options->kor_path.empty()) {
      std::string user;
      if (!ReadText(options->kor_path, &user)) return "cannot read " + options->kor_path;
      kor += user;
    }
    bool written = false;
    session.RunAsGuest([&] { written = WriteDeviceFile(kKorPath, kor); });
    // A power cut inside that write: the host puts nothing more on the device.
    if (session.PowerCut()) return {};
    if (!written) return "cannot write kor.cfg";
    if (!bbsim::AttachToDevice(device, "COM1", sim)) return "cannot attach the simulated baseband";
    if (!options->orb_model.empty()) {
      std::string error;
      options->orb_model_ours = InstallOrbModel(device, options->orb_model, &error);
      if (!error.empty()) return "cannot write the orbit model: " + error;
      // The module refuses a model older than the one its stores were made under (the image's,
      // on a root made by "devsim boot"): for the model put here for the data they start anew.
      options->orb_start = GpsOrb_State(device.FileSystemRoot());
      if (options->orb_start.older_than_stores && options->orb_model_ours) {
        if (!GpsOrb_Reset_Stores(device.FileSystemRoot(), &error)) return error;
        options->orb_stores_reset = true;
        options->orb_start = GpsOrb_State(device.FileSystemRoot());
      }
    }
    return {};
  };
  sub.run = [options](Session& session) -> int {
    const double seconds = session.Settings().seconds;
    const uint32_t end_ms = static_cast<uint32_t>(seconds * 1000.0);
    std::ofstream file;
    std::ostream* live = nullptr;
    if (options->nmea_path == "-") {
      live = &session.Out();
    } else if (!options->nmea_path.empty()) {
      file.open(options->nmea_path, std::ios::binary);
      if (!file) {
        session.Err() << "devsim gps: cannot write " << options->nmea_path << "\n";
        return 1;
      }
      live = &file;
    }
    std::ofstream report;
    if (!options->report_path.empty()) {
      report.open(options->report_path, std::ios::binary);
      if (!report) {
        session.Err() << "devsim gps: cannot write " << options->report_path << "\n";
        return 1;
      }
    }
    // The summary is worked out as the sentences arrive; the fixes' rows go to the report as
    // they come.
    GpsRunReader reader(options->have_truth ? &options->truth : nullptr, report.is_open() ? &report : nullptr);
    ce::DWORD status = 0;
    GpsAssistOutcome assist;
    const bool outside_reader = !session.Settings().bridges.empty() && options->nmea_path.empty() &&
                                options->commands.empty() && !options->assist;
    if (outside_reader) {
      // The port belongs to the outside program on the pseudo-terminal; what it reads is summed up
      // here as the bridge passes it on.
      options->pty_feed.Attach(&reader);
      session.RunFor(seconds);
    } else {
      // The application stops where the power goes: inside a file operation, or at a time.
      const int64_t cut_ms = session.PowerCutAtMs();
      ce::sim::Device& device = session.Device();
      const auto power_gone = [&session, &device, cut_ms] {
        return session.PowerCut() || (cut_ms >= 0 && device.NowMs() >= cut_ms);
      };
      session.RunAsGuest([&] {
        RunApplication(options->commands, options->assist.get(), end_ms, power_gone, live, &status, &reader, &assist);
      });
      session.CutPowerIfDue();
    }
    const RunSummary& summary = reader.Summary();
    if (session.PowerCut()) {
      // The device is off: what the application read before the cut, and where the power went.
      // The files stay as the device left them (its next start finds them so).
      session.StopBridges();
      options->pty_feed.Detach();
      session.Err() << "devsim gps: " << summary.sentences << " sentences (" << summary.gga_fix
                    << " GGA with a fix) before the power cut\n"
                    << DescribeCut(ce::sim::GetPowerCutRecord(session.Device())) << "\n";
      return 0;
    }
    if (outside_reader) {
      // The outside program lets go of the port; the engine is ended as an application would,
      // so that it stops before the device does.
      session.StopBridges();
      options->pty_feed.Detach();
      session.RunAsGuest([&] {
        status = Positor_Read_Status();
        Positor_Stop(10000);
      });
    }
    if (assist.ran) session.Err() << AssistLine(assist);
    session.Err() << "devsim gps: " << seconds << " s, " << summary.sentences << " sentences (" << summary.bad_checksums
                  << " bad checksums), " << summary.gga << " GGA, " << summary.gga_fix << " with a fix";
    if (summary.gga_estimated != 0) session.Err() << ", " << summary.gga_estimated << " estimated (quality 6)";
    session.Err() << "; engine status " << status;
    if (options->have_truth) session.Err() << "; " << GpsFix_Summary(reader.Stats());
    if (options->cpu) {
      // The engine's threads have ended with its stop: their processor time per second of the run.
      session.RunFor(0.5);
      const double cpu = session.Device().GuestCpuSeconds(u"Positor.exe");
      if (cpu > 0.0 && seconds > 0.0) {
        char text[64];
        std::snprintf(text, sizeof text, "; engine CPU %.2f ms per epoch", cpu * 1e3 / seconds);
        session.Err() << text;
      }
    }
    session.Err() << "\n";
    if (!options->sky.nav_path.empty()) session.Err() << OrbLine(session.Device(), *options);
    if (report.is_open()) {
      report.close();
      if (!report) {
        session.Err() << "devsim gps: cannot write " << options->report_path << "\n";
        return 1;
      }
    }
    if (std::getenv("DEVSIM_LOG") != nullptr) {
      for (const std::string& line : session.Device().DebugLog()) session.Err() << "log: " << line << "\n";
    }
    if (outside_reader) return status == 1 ? 0 : 1;
    if (options->rules) {
      file.close();
      const std::vector<GpsRuleBreach> breaches = RunBreaches(*options, seconds, static_cast<int>(status));
      for (const GpsRuleBreach& b : breaches) {
        char at[32];
        std::snprintf(at, sizeof at, "%.1f s", b.device_s);
        session.Err() << "devsim gps: rule broken at " << at << ", " << b.rule << ": " << b.what << "\n";
      }
      if (!breaches.empty()) return 1;
    }
    return summary.sentences != 0 ? 0 : 1;
  };
  return sub;
}

}  // namespace devsim
