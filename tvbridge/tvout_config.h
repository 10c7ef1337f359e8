// "Tvbridge.xml": the serial line and timing settings of the TV-out bridge.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tvbridge {

struct TvOutConfig {
  std::u16string version;          // "CFGVERSION"
  std::u16string module;           // "MODULE": names the element that holds the keys
  std::u16string port = u"COM1:";  // "PORT_NUMBER"
  uint32_t baudRate = 115200;      // "BAUDRATE"
  uint32_t parity = 0;             // "PARITY": the platform's parity code
  uint8_t dataBits = 8;            // "DATA_BITS"
  uint8_t stopBits = 1;            // "STOP_BITS": the platform's code (1 = one and a half)
  uint32_t retryIntervalMs = 500;  // "RETRY_INTERVAL"
  uint32_t checkTimerMs = 500;     // "CHECK_TIMER"
  uint32_t retryCount = 3;         // "RETRY_CNT"
  bool autoClose = true;           // "NO_ACK_AUTO_CLOSE"
};

// File bytes to text: UTF-16LE after FF FE, else 8-bit text of the system code page.
std::u16string DecodeConfigText(std::span<const uint8_t> bytes);

// The leading decimal number of a value ("12ab" 12, "ab" 0); blanks and a sign may lead.
uint32_t LeadingDecimal(std::u16string_view text);

// Parses the document. True when the version, module and module elements were found; the
// keys found there replace the defaults. False leaves every value at its default.
bool ParseTvOutConfig(std::u16string_view text, TvOutConfig& config);

// Reads the file; a relative name is taken from the program's folder. False (defaults) when
// the file is missing, unreadable or lacks the three elements.
bool LoadTvOutConfig(std::u16string_view name, TvOutConfig& config);

}  // namespace tvbridge
