// Standalone simulated TV-out unit on a pseudo-terminal:
//   tvsim --pty LINK [--script FILE] [--log FILE]
// LINK becomes a symbolic link to the owner-only terminal (for "devsim tvout --pty LINK").
// Link reports are the device side's business here; the unit runs in real time until
// interrupted.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "tools/ptypeer/pty_peer.h"
#include "tools/tvsim/tvsim.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tvsim --pty LINK [--script FILE] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link_path, script_file, log_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--pty")
      link_path = argv[++i];
    else if (a == "--script")
      script_file = argv[++i];
    else if (a == "--log")
      log_file = argv[++i];
    else
      return Usage();
  }
  if (link_path.empty()) return Usage();
  std::string error;
  tvsim::TvScript script = tvsim::DefaultTvScript();
  if (!script_file.empty()) {
    std::ifstream in(script_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = in ? tvsim::ParseTvScript(text, &error) : std::nullopt;
    if (!parsed) {
      std::fprintf(stderr, "tvsim: %s: %s\n", script_file.c_str(), in ? error.c_str() : "cannot read");
      return 1;
    }
    script = std::move(*parsed);
  }
  auto sim = std::make_shared<tvsim::TvSim>(std::move(script));
  ptypeer::PtyOptions options;
  options.program = "tvsim";
  options.linkPath = link_path;
  size_t logged = 0;
  if (!log_file.empty()) {
    options.afterStep = [&] {
      const auto log = sim->Log();
      if (log.size() <= logged) return;
      std::ofstream out(log_file, std::ios::app);
      for (; logged < log.size(); ++logged)
        out << log[logged].deviceMs << ' ' << log[logged].direction << ' ' << log[logged].text << "\n";
    };
  }
  return ptypeer::RunOnPty(*sim, options);
}
