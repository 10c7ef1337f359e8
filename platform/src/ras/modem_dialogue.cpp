/*
 * Dials a modem on an open serial port by sending one AT command at a time and waiting for its
 * final answer. RunModemDialogue checks the text, sets the port's timeouts and then calls Command
 * for each step, which writes the text and leaves the reading to AwaitAnswer. The timeouts come
 * first because AwaitAnswer can look at the clock and the stop flag only between reads. The first
 * step that fails ends the dialogue with its error, and the port stays open for the caller to
 * close.
 */
#include "platform/src/ras/modem_dialogue.h"

#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/ras.h"
#include "ce/serial.h"

namespace ce::sim {

namespace {

// Refusing control characters keeps a carriage return in a number from ending the command early,
// and the ASCII limit makes Narrow lossless.
bool Printable(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || c > 0x7E) return false;
  return true;
}

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

enum class Answer { kOk, kConnect, kFailed, kNone };

// Reads answer lines until a final one or the time is up.
Answer AwaitAnswer(HANDLE port, DWORD ms, DWORD* error, const std::atomic<bool>* stop) {
  const DWORD start = GetTickCount();
  std::string line;
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32
  // ms.
  while (GetTickCount() - start < ms) {
    if (stop != nullptr && *stop) {
      *error = ERROR_USER_DISCONNECTION;
      return Answer::kNone;
    }
    char c = 0;
    DWORD got = 0;
    // The error is left as Command preset it.
    if (!ReadFile(port, &c, 1, &got, nullptr)) return Answer::kNone;
    if (got == 0) continue;
    if (c != '\r' && c != '\n') {
      if (line.size() < 80) line.push_back(c);
      continue;
    }
    if (line.empty()) continue;
    if (line == "OK") return Answer::kOk;
    // Only the start is compared, since a speed may follow, as in "CONNECT 9600".
    if (line.rfind("CONNECT", 0) == 0) return Answer::kConnect;
    if (line == "NO CARRIER" || line == "NO ANSWER" || line == "NO DIALTONE") {
      *error = ERROR_NO_CARRIER;
      return Answer::kFailed;
    }
    if (line == "BUSY") {
      *error = ERROR_LINE_BUSY;
      return Answer::kFailed;
    }
    if (line == "ERROR") {
      *error = ERROR_UNRECOGNIZED_RESPONSE;
      return Answer::kFailed;
    }
    line.clear();  // an echo or an informational line
  }
  *error = ERROR_REQUEST_TIMEOUT;
  return Answer::kNone;
}

DWORD Command(HANDLE port, const std::string& text, Answer wanted, DWORD ms, const std::atomic<bool>* stop) {
  DWORD written = 0;
  if (!WriteFile(port, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    return ERROR_PORT_NOT_AVAILABLE;
  DWORD error = ERROR_UNRECOGNIZED_RESPONSE;
  const Answer a = AwaitAnswer(port, ms, &error, stop);
  if (a == wanted) return ERROR_SUCCESS;
  return a == Answer::kOk || a == Answer::kConnect ? ERROR_UNRECOGNIZED_RESPONSE : error;
}

}  // namespace

DWORD RunModemDialogue(HANDLE port, std::u16string_view dialModifier, std::u16string_view number, DWORD setupSeconds,
                       const std::atomic<bool>* stop) {
  if (number.empty() || !Printable(number) || !Printable(dialModifier)) return ERROR_INVALID_PARAMETER;
  COMMTIMEOUTS t{};
  t.ReadTotalTimeoutConstant = 200;
  t.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(port, &t);
  // A stale "OK" left in the buffer would otherwise answer the first command.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  if (DWORD e = Command(port, "AT\r", Answer::kOk, 3000, stop); e != ERROR_SUCCESS) return e;
  if (!dialModifier.empty()) {
    if (DWORD e = Command(port, "AT" + Narrow(dialModifier) + "\r", Answer::kOk, 3000, stop); e != ERROR_SUCCESS) {
      return e;
    }
  }
  const DWORD seconds = setupSeconds == 0 || setupSeconds > 120 ? 120 : setupSeconds;
  return Command(port, "ATD" + Narrow(number) + "\r", Answer::kConnect, seconds * 1000, stop);
}

}  // namespace ce::sim
