// "devsim gps" in real time on its own thread, with the engine's port on a pseudo-terminal.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/gps_subcommand.h"

// "devsim gps" in real time on its own thread, its port on a pseudo-terminal in a fresh folder.
class RealTimeRun {
  using Clock = std::chrono::steady_clock;

 public:
  RealTimeRun(const std::string& name, std::vector<std::string> args)
      : dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    link_ = (dir_ / "gps0").string();
    args.insert(args.begin(), {"gps", "--realtime"});
    args.insert(args.end(), {"--pty", link_});
    thread_ = std::thread([this, args] {
      devsim::CommandSet set;
      devsim::RegisterBuiltins(set);
      code_ = set.Main(args, out_, err_);
    });
  }
  ~RealTimeRun() {
    if (thread_.joinable()) thread_.join();
    std::filesystem::remove_all(dir_);
  }
  // True once the pseudo-terminal's link exists (at most 10 s).
  bool WaitForLink() const {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(link_) && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(link_);
  }
  // Waits for the run's end; its exit code.
  int Finish() {
    thread_.join();
    return code_;
  }
  const std::filesystem::path& Dir() const { return dir_; }
  const std::string& Link() const { return link_; }
  std::string Errors() const { return err_.str(); }

 private:
  std::filesystem::path dir_;
  std::string link_;
  int code_ = -1;
  std::ostringstream out_, err_;
  std::thread thread_;
};
