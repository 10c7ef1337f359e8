// Runs devsim inside the test's process as its command line would, and reads the files it wrote.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

namespace devsim::test {

struct DevsimOutput {
  int code = 0;
  std::string out;
  std::string err;  // the summary and any refusal
};

inline DevsimOutput RunDevsim(const std::vector<std::string>& args) {
  CommandSet set;
  RegisterBuiltins(set);
  std::ostringstream out, err;
  DevsimOutput r;
  r.code = set.Main(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The whole file, empty when it cannot be read.
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace devsim::test
