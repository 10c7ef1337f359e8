// gpsd as an outside client of the device's ports: finds the daemon, starts it on a
// pseudo-terminal and reads its JSON reports over a local TCP socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace gpsd_harness {

using Clock = std::chrono::steady_clock;

// Path of the gpsd executable, empty when it is not installed.
std::string FindGpsd();
// A free TCP port on 127.0.0.1, or -1.
int FreeTcpPort();

// Path of gpsd's own decoder (gpsdecode, with the daemon's NMEA driver), empty when not installed.
std::string FindGpsdecode();
// The TPV reports gpsd's decoder gives for a stream of sentences, one JSON line each, in order
// (it reports a cycle when the next one begins, and the last at the end). False with *error when
// the decoder could not be run.
bool GpsdecodeTpv(const std::string& gpsdecode, const std::filesystem::path& dir, const std::string& nmea,
                  std::vector<std::string>* tpv, std::string* error);

// gpsd in the foreground on one device, killed (by its pid) when this goes away.
class GpsdProcess {
 public:
  bool Start(const std::string& gpsd, const std::filesystem::path& dir, int port, const std::string& tty);
  std::string Log() const;
  ~GpsdProcess();

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

// A JSON client of gpsd on 127.0.0.1.
class GpsdClient {
 public:
  bool Connect(int port, std::chrono::milliseconds within);
  void Send(const std::string& text);
  // Collects gpsd's lines until one holds all of `needles`, or the time is up.
  bool WaitForLine(const std::vector<std::string>& needles, std::chrono::milliseconds within);
  // The last line that matched.
  const std::string& LastLine() const { return last_; }
  const std::string& Transcript() const { return transcript_; }
  ~GpsdClient();

 private:
  int fd_ = -1;
  std::string pending_;
  std::string transcript_;
  std::string last_;
};

}  // namespace gpsd_harness
