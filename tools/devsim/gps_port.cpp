/*
 * Brings receiver bytes to their consumer, stamped with the tick count in seconds: GpsPortClient
 * pulls them from a serial port, GpsPtyFeed has them pushed in and holds them until a reader is
 * attached.
 */
#include "tools/devsim/gps_port.h"

#include "tools/devsim/gps_run_reader.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"

namespace devsim {

bool GpsPortClient::Open() {
  if (IsOpen()) return true;
  port_ =
      ce::CreateFile(name_.c_str(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!IsOpen()) return false;
  ce::COMMTIMEOUTS t{};
  // A read ends after a 50 ms pause between bytes or 200 ms in all.
  t.ReadIntervalTimeout = 50;
  t.ReadTotalTimeoutConstant = 200;
  ce::SetCommTimeouts(port_, &t);
  return true;
}

void GpsPortClient::Close() {
  if (!IsOpen()) return;
  ce::CloseHandle(port_);
  port_ = ce::INVALID_HANDLE_VALUE;
}

// The view points into buffer_, so the next Read overwrites it. A failed read closes the port, and
// Open can then try again.
bool GpsPortClient::Read(std::string_view* bytes, double* device_s) {
  *bytes = {};
  ce::DWORD got = 0;
  if (!IsOpen() || !ce::ReadFile(port_, buffer_, sizeof buffer_, &got, nullptr)) {
    Close();
    return false;
  }
  *bytes = std::string_view(buffer_, got);
  *device_s = ce::GetTickCount() / 1000.0;
  return true;
}

void GpsPtyFeed::Attach(GpsRunReader* reader) {
  const std::lock_guard lock(mu_);
  reader_ = reader;
  // Replayed under the lock with their first stamps, so newer bytes cannot overtake them.
  for (const auto& [bytes, device_s] : early_) reader_->Add(bytes.data(), bytes.size(), device_s);
  early_.clear();
}

void GpsPtyFeed::Detach() {
  const std::lock_guard lock(mu_);
  reader_ = nullptr;
}

void GpsPtyFeed::Add(const uint8_t* data, size_t size) {
  const double device_s = ce::GetTickCount() / 1000.0;
  const char* text = reinterpret_cast<const char*>(data);
  const std::lock_guard lock(mu_);
  if (reader_ != nullptr) {
    reader_->Add(text, size, device_s);
  } else {
    early_.emplace_back(std::string(text, size), device_s);
  }
}

}  // namespace devsim
