// An application on the engine's port, as devsim's readers hold it: opened as a program of the
// device opens it (one holder at a time), with one set of read time-outs. What it reads goes to a
// GpsRunReader as it arrives (GpsRunReader::Add with the read's device second).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ce/types.h"

namespace devsim {

class GpsPortClient {
 public:
  explicit GpsPortClient(std::u16string name) : name_(std::move(name)) {}
  ~GpsPortClient() { Close(); }
  GpsPortClient(const GpsPortClient&) = delete;
  GpsPortClient& operator=(const GpsPortClient&) = delete;

  // One try at opening the port ("COM<n>:"); false while the engine does not offer it.
  bool Open();
  bool IsOpen() const { return port_ != ce::INVALID_HANDLE_VALUE; }
  void Close();
  // For the application's own writes (commands, assistance).
  ce::HANDLE Handle() const { return port_; }
  // One read: it ends 200 ms after it began, or 50 ms after its last byte. bytes: what came (valid
  // until the next read), device_s: the device second at its end. False when the port failed (it is
  // closed then: Open again once the engine offers it again).
  bool Read(std::string_view* bytes, double* device_s);

 private:
  std::u16string name_;
  ce::HANDLE port_ = ce::INVALID_HANDLE_VALUE;
  char buffer_[512];
};

class GpsRunReader;

// What an outside program reads on the --pty bridge, handed to a GpsRunReader as the bridge passes
// it on (Add runs on the bridge's guest thread). Bytes that pass before a reader is attached are
// kept, with their device seconds, for it.
class GpsPtyFeed {
 public:
  void Attach(GpsRunReader* reader);
  void Detach();
  void Add(const uint8_t* data, size_t size);

 private:
  std::mutex mu_;
  GpsRunReader* reader_ = nullptr;
  std::vector<std::pair<std::string, double>> early_;
};

}  // namespace devsim
