/*
 * Runs the arguments after the program name against the built-in subcommands, which are registered
 * first.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

int main(int argc, char** argv) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  std::vector<std::string> args(argv + 1, argv + argc);
  return set.Main(args, std::cout, std::cerr);
}
