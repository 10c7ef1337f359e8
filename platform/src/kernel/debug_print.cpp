// OutputDebugString and the kernel debug print: lines into the device log.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "ce/kernel.h"
#include "platform/sim/device_state.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

// printf with a wide format; the result is UTF-8.
std::string FormatWide(const WCHAR* format, va_list args) {
  std::string out;
  // Conversion specifiers are ASCII and no byte of a multi-byte UTF-8 sequence equals '%', so the
  // format can be scanned byte by byte once converted.
  const std::string narrow = text::ToUtf8(std::u16string_view(format, text::WideLength(format)));
  size_t i = 0;
  while (i < narrow.size()) {
    if (narrow[i] != '%') {
      out.push_back(narrow[i++]);
      continue;
    }
    size_t j = i + 1;
    std::string spec = "%";
    while (j < narrow.size() && std::string_view("-+ #0").find(narrow[j]) != std::string_view::npos)
      spec += narrow[j++];
    // -1 stands for "not given", which keeps an absent precision apart from an explicit 0.
    int width = -1;
    int precision = -1;
    // Reads digits, or takes an int argument for '*'. The argument must be consumed here, before
    // the converted value, or later va_arg calls would read the wrong ones. For "25" the value
    // goes from -1 to 2 to 25.
    auto number = [&](int& into) {
      if (j < narrow.size() && narrow[j] == '*') {
        into = va_arg(args, int);
        ++j;
        return;
      }
      while (j < narrow.size() && narrow[j] >= '0' && narrow[j] <= '9' && into < 1000) {
        into = (into < 0 ? 0 : into * 10) + (narrow[j++] - '0');
      }
    };
    number(width);
    if (j < narrow.size() && narrow[j] == '.') {
      ++j;
      // A bare '.' means precision 0, so "%.f" prints no decimals.
      precision = 0;
      number(precision);
    }
    // The caps keep a padded integer within emit's 600-byte buffer; snprintf truncates anything
    // longer.
    if (width > 512) width = 512;
    if (precision > 512) precision = 512;
    // Only the number of 'l's matters: two or more select a 64-bit argument, while 'h' and 'w' are
    // skipped.
    int longs = 0;
    while (j < narrow.size() && (narrow[j] == 'l' || narrow[j] == 'h' || narrow[j] == 'w')) {
      if (narrow[j] == 'l') ++longs;
      ++j;
    }
    // A format that ends inside a specifier loses that specifier: "100%" prints "100".
    if (j >= narrow.size()) break;
    const char conv = narrow[j++];
    char buf[600];
    // Rebuilds a host specifier from the parsed parts, with a length that matches the type passed
    // in. "%08lX" becomes "%08X", so 0x1F prints as 0000001F.
    auto emit = [&](auto value, const char* length) {
      std::string f = spec;
      if (width >= 0) f += std::to_string(width);
      if (precision >= 0) f.append(1, '.').append(std::to_string(precision));
      f += length;
      f += conv;
      std::snprintf(buf, sizeof buf, f.c_str(), value);
      out += buf;
    };
    switch (conv) {
      case 'd':
      case 'i':
        if (longs >= 2) {
          emit(va_arg(args, long long), "ll");
        } else {
          emit(va_arg(args, int), "");  // LONG is 32-bit
        }
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (longs >= 2) {
          emit(va_arg(args, unsigned long long), "ll");
        } else {
          emit(va_arg(args, unsigned int), "");
        }
        break;
      case 'c':
        // The argument is one UTF-16 unit, widened to int by the variadic call.
        out += text::ToUtf8(std::u16string(1, static_cast<char16_t>(va_arg(args, int))));
        break;
      case 'p':
        emit(va_arg(args, void*), "");
        break;
      case 'f':
      case 'e':
      case 'g':
        emit(va_arg(args, double), "");
        break;
      case 's': {
        const auto* w = va_arg(args, const WCHAR*);
        std::string s = w ? text::ToUtf8(std::u16string_view(w, text::WideLength(w))) : "(null)";
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(static_cast<size_t>(precision));
        std::string f = spec.find('-') != std::string::npos ? "%-*s" : "%*s";
        // Text length plus width plus the terminator is enough whichever of the two is larger.
        // "ab" with width 5 gets 8 bytes, of which the 5 characters "   ab" are appended.
        std::string padded(s.size() + static_cast<size_t>(width > 0 ? width : 0) + 1, '\0');
        const int n = std::snprintf(padded.data(), padded.size(), f.c_str(), width > 0 ? width : 0, s.c_str());
        out.append(padded.data(), n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case 'S': {
        const auto* s = va_arg(args, const char*);
        // %S takes a narrow string here, and its bytes are appended unconverted.
        out += s ? s : "(null)";
        break;
      }
      case '%':
        out.push_back('%');
        break;
      default:
        // An unknown conversion is echoed and consumes no argument; %n lands here too, so nothing
        // is written through a pointer.
        out += spec;
        out.push_back(conv);
        break;
    }
    i = j;
  }
  return out;
}

// Strips trailing line ends only; line breaks inside the text stay. Text made up of nothing but
// line ends is still logged, as an empty string.
void AppendLines(sim::DeviceState& d, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  sim::AppendLog(d, std::move(text));
}

}  // namespace

void OutputDebugString(LPCWSTR text) {
  sim::ThreadState& self = sim::Guest();
  if (text == nullptr) return;
  AppendLines(*self.device, text::ToUtf8(std::u16string_view(text, text::WideLength(text))));
}

void NKDbgPrintfW(LPCWSTR format, ...) {
  sim::ThreadState& self = sim::Guest();
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatWide(format, args);
  va_end(args);
  AppendLines(*self.device, std::move(text));
}

}  // namespace ce
