/*
 * Exchanges text sentences with the GPS engine over "com1:". A link must be opened before it is
 * read or written, and closed afterwards to let others have the port. Reading goes byte by byte
 * and is bounded twice, by the time-outs set at opening and by a limit on empty reads in a row, so
 * a silent port ends in a 0 rather than a hang. Framing and version parsing work on memory alone
 * and need no port.
 */
#include "app_shell/lumapilib/gps/gps_port.h"

#include <cstdio>
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"

namespace {
constexpr int kMostEmptyReads = 6;

// One byte, or false after the port's read time-out.
bool ReadByte(ce::HANDLE port, char* c) {
  ce::DWORD got = 0;
  // A time-out is a successful ReadFile with no bytes, so the count has to be checked too.
  return ce::ReadFile(port, c, 1, &got, nullptr) && got == 1;
}
}  // namespace

bool Gps_Port_Open(GpsPortLink& link) {
  // Share mode 0 makes the open exclusive: while one link holds the port, a second open fails.
  link.port =
      ce::CreateFile(u"com1:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (link.port == ce::INVALID_HANDLE_VALUE) return false;
  ce::DCB dcb{};
  ce::GetCommState(link.port, &dcb);
  dcb.BaudRate = ce::CBR_4800;
  dcb.ByteSize = 8;
  dcb.Parity = ce::NOPARITY;
  dcb.StopBits = ce::ONESTOPBIT;
  dcb.fParity = 0;
  dcb.fNull = 0;
  ce::SetCommState(link.port, &dcb);
  ce::COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = 0;
  t.ReadTotalTimeoutMultiplier = 10;
  // One-byte reads wait at most 10 * 1 + 1000 = 1010 ms, so six empty ones take about six seconds.
  t.ReadTotalTimeoutConstant = 1000;
  t.WriteTotalTimeoutMultiplier = 10;
  t.WriteTotalTimeoutConstant = 1000;
  ce::SetCommTimeouts(link.port, &t);
  return true;
}

void Gps_Port_Close(GpsPortLink& link) {
  if (link.port != ce::INVALID_HANDLE_VALUE && link.port) ce::CloseHandle(link.port);
  link.port = ce::INVALID_HANDLE_VALUE;
}

size_t Gps_Port_Read_Sentence(GpsPortLink& link, char* buffer, size_t size) {
  std::memset(buffer, 0, size);
  if (size < 3) return 0;
  char c = 0;
  int empty = 0;
  bool dollar = false;
  // Skips the rest of a sentence joined midway. Only bytes that arrived count as tries, so at most
  // size bytes are searched for the '$'.
  for (size_t tries = 0; tries < size && !dollar;) {
    if (!ReadByte(link.port, &c)) {
      if (++empty >= kMostEmptyReads) return 0;
      continue;
    }
    empty = 0;
    ++tries;
    dollar = c == '$';
  }
  if (!dollar) return 0;
  buffer[0] = '$';
  size_t at = 1;
  empty = 0;
  // Keeps two places free for the zero and the '\n' written at the end. "$AB" with its CR LF puts
  // them at 3 and 4 and returns 4.
  while (at + 1 < size) {
    if (!ReadByte(link.port, &c)) {
      if (++empty >= kMostEmptyReads) return 0;
      continue;
    }
    empty = 0;
    if (c == '\r') {
      char lf = 0;
      if (!ReadByte(link.port, &lf) || lf != '\n') return 0;
      buffer[at] = '\0';
      buffer[at + 1] = '\n';
      return at + 1;
    }
    buffer[at++] = c;
  }
  return 0;  // the buffer filled before the CR
}

bool Gps_Port_Send(GpsPortLink& link, const char (&sentence)[kGpsSentenceBytes]) {
  // Input already queued is dropped, so sentences read after this are not left over from before
  // the command.
  ce::PurgeComm(link.port, ce::PURGE_RXCLEAR | ce::PURGE_TXCLEAR);
  ce::DWORD written = 0;
  return ce::WriteFile(link.port, sentence, kGpsSentenceBytes, &written, nullptr) && written == kGpsSentenceBytes;
}

void Gps_Frame_Sentence(const char* body, char (&out)[kGpsSentenceBytes]) {
  std::memset(out, 0, sizeof out);
  unsigned sum = 0;
  // The sum covers the body only, without '$' and '*': for "AB", 0x41 ^ 0x42 = 0x03 gives
  // "$AB*03". A body over 293 characters would lose its tail to the 300-byte limit.
  for (const char* p = body; *p != '\0'; ++p) sum ^= static_cast<unsigned char>(*p);
  std::snprintf(out, sizeof out, "$%s*%02X\r\n", body, sum & 0xFF);
}

bool Gps_Parse_Version(const char* sentence, std::string* version) {
  static constexpr char kTag[] = "$PNVQ705,";
  const char* at = std::strstr(sentence, kTag);
  if (at == nullptr) return false;
  // "$PNVQ705,X_1.2*5A" gives "1.2". The '*' is cut first so that the search for the last '_'
  // stays within the data; without a '_' the whole field is the version.
  std::string text(at + sizeof kTag - 1);
  const size_t star = text.find('*');
  if (star != std::string::npos) text.erase(star);
  const size_t underscore = text.rfind('_');
  if (underscore != std::string::npos) text.erase(0, underscore + 1);
  *version = text;
  return true;
}
