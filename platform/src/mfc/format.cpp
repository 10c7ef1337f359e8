/*
 * Renders printf-style format text to UTF-16 from a list of typed arguments. FormatText parses
 * each specification into a Spec, draws arguments in order through one ArgReader, and hands both
 * to Integer, Text or Printf. Numbers are formatted by snprintf from a narrow specification
 * rebuilt out of the Spec, while text and characters are cut and padded here. Conversions go by
 * the kind stored in the argument, so a mismatch with the format yields a fallback value instead
 * of a misread one.
 */
#include "mfc/format.h"

#include <algorithm>
#include <cstdio>

#include "platform/src/text/utf.h"

namespace mfc {

namespace {

constexpr int kMaxWidth = 4096;  // width and precision beyond this are cut

enum class Size { Default, Char, Short, Long64 };

struct Spec {
  std::string flags;
  // -1 means not given, which differs from 0: a precision of 0 cuts text to nothing.
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  char16_t conversion = 0;
};

class ArgReader {
 public:
  explicit ArgReader(std::span<const FormatArg> args) : args_(args) {}
  // Once the list is used up, each call returns the same default argument, so a format with too
  // many conversions never reads past the span.
  const FormatArg& Next() { return next_ < args_.size() ? args_[next_++] : none_; }

 private:
  std::span<const FormatArg> args_;
  size_t next_ = 0;
  const FormatArg none_{};
};

int ReadNumber(std::u16string_view f, size_t& i) {
  int n = 0;
  while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
    // Clamping at every digit keeps the product small enough for an int: "99999" goes 9, 99, 999,
    // 4096, 4096. All digits are still consumed, and no digits give 0.
    n = std::min(n * 10 + (f[i] - u'0'), kMaxWidth);
    ++i;
  }
  return n;
}

std::string Printf(const std::string& format, auto value) {
  // The first call only measures. The type of value must match the length modifier in the format:
  // long long types for "ll", double for none.
  const int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), value);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Flags "-", width 8, precision 3, length "ll" and conversion 'd' give "%-8.3lld".
std::string NarrowSpec(const Spec& s, const char* length, char conversion) {
  std::string f(1, '%');
  f += s.flags;
  if (s.width >= 0) f += std::to_string(s.width);
  if (s.precision >= 0) f.append(1, '.').append(std::to_string(s.precision));
  return f + length + conversion;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Width counts UTF-16 units and the fill is always spaces, even with the '0' flag. "ab" at width 5
// gets three spaces in front, or behind with '-'; longer text is left whole.
std::u16string Pad(std::u16string text, const Spec& s) {
  if (s.width > 0 && text.size() < static_cast<size_t>(s.width)) {
    const std::u16string fill(static_cast<size_t>(s.width) - text.size(), u' ');
    text = s.flags.find('-') != std::string::npos ? text + fill : fill + text;
  }
  return text;
}

// Cuts the value to the size the format names, then prints it as 64 bits, so one length modifier
// serves every size. The value 200 prints as -56 with %hhd and as 200 with %hhu.
std::u16string Integer(const Spec& s, const FormatArg& arg) {
  const int64_t v = arg.asInt();
  const bool isSigned = s.conversion == u'd' || s.conversion == u'i';
  if (isSigned) {
    int64_t t = v;
    switch (s.size) {
      case Size::Char:
        t = static_cast<int8_t>(v);
        break;
      case Size::Short:
        t = static_cast<int16_t>(v);
        break;
      case Size::Default:
        t = static_cast<int32_t>(v);
        break;
      case Size::Long64:
        break;
    }
    return Widen(Printf(NarrowSpec(s, "ll", 'd'), static_cast<long long>(t)));
  }
  uint64_t u = static_cast<uint64_t>(v);
  switch (s.size) {
    case Size::Char:
      u = static_cast<uint8_t>(u);
      break;
    case Size::Short:
      u = static_cast<uint16_t>(u);
      break;
    case Size::Default:
      // Without this cut, -1 under %x would print sixteen f's instead of eight.
      u = static_cast<uint32_t>(u);
      break;
    case Size::Long64:
      break;
  }
  return Widen(Printf(NarrowSpec(s, "ll", static_cast<char>(s.conversion)), static_cast<unsigned long long>(u)));
}

// The argument's own kind selects wide or narrow text; neither the case of the conversion nor an h
// or l prefix matters.
std::u16string Text(const Spec& s, const FormatArg& arg) {
  std::u16string text;
  if (arg.isNullText()) {
    text = u"(null)";
  } else if (arg.kind() == FormatArg::Kind::Wide) {
    text = arg.wide();
  } else if (arg.kind() == FormatArg::Kind::Narrow) {
    text = ce::text::ToUtf16(arg.narrow());
  }
  // Cuts before padding, so the width applies to what remains. The null marker is cut too: %.3s
  // gives "(nu".
  if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision)) text.resize(static_cast<size_t>(s.precision));
  return Pad(std::move(text), s);
}

}  // namespace

int64_t FormatArg::asInt() const {
  switch (kind_) {
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Pointer:
      return int_;
    case Kind::Double:
      // Casting a double outside the int64_t range is undefined, so such values become 0. NaN
      // fails both comparisons and also gives 0.
      return double_ >= -9.2e18 && double_ <= 9.2e18 ? static_cast<int64_t>(double_) : 0;
    default:
      return 0;
  }
}

double FormatArg::asDouble() const {
  switch (kind_) {
    case Kind::Double:
      return double_;
    case Kind::Signed:
      return static_cast<double>(int_);
    case Kind::Unsigned:
      // Goes through uint64_t because int_ holds the raw bits: the largest unsigned value is
      // stored as -1 and must come out near 1.8e19.
      return static_cast<double>(static_cast<uint64_t>(int_));
    default:
      return 0;
  }
}

std::u16string FormatText(std::u16string_view f, std::span<const FormatArg> list) {
  ArgReader args(list);
  std::u16string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out += f[i];
      continue;
    }
    // Remembers where the '%' stood, so an unfinished or unknown specification can be copied out
    // as written.
    const size_t start = i++;
    Spec s;
    while (i < f.size() && std::u16string_view(u"-+ 0#").find(f[i]) != std::u16string_view::npos) {
      if (s.flags.find(static_cast<char>(f[i])) == std::string::npos) s.flags += static_cast<char>(f[i]);
      ++i;
    }
    if (i < f.size() && f[i] == u'*') {
      ++i;
      const int64_t w = args.Next().asInt();
      // A negative width argument means left alignment: -10 becomes the flag '-' and width 10.
      if (w < 0) s.flags += '-';
      s.width = static_cast<int>(std::min<int64_t>(w < 0 ? -w : w, kMaxWidth));
    } else if (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
      s.width = ReadNumber(f, i);
    }
    if (i < f.size() && f[i] == u'.') {
      ++i;
      if (i < f.size() && f[i] == u'*') {
        ++i;
        const int64_t p = args.Next().asInt();
        // A negative precision argument counts as no precision at all.
        s.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxWidth));
      } else {
        s.precision = ReadNumber(f, i);
      }
    }
    const std::u16string_view rest = f.substr(std::min(i, f.size()));
    // The longer prefixes are tested before the single letters; otherwise "ll" would lose one l
    // and the second would be taken for the conversion.
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
      s.size = Size::Long64;
      i += rest.starts_with(u"I64") ? 3 : 2;
    } else if (rest.starts_with(u"I32")) {
      i += 3;
    } else if (rest.starts_with(u"hh")) {
      s.size = Size::Char;
      i += 2;
    } else if (!rest.empty() && (rest[0] == u'h')) {
      s.size = Size::Short;
      ++i;
    } else if (!rest.empty() && std::u16string_view(u"lLwzjt").find(rest[0]) != std::u16string_view::npos) {
      // l, L and w are skipped without changing the size, so %ld prints 32 bits; z, j and t select
      // 64.
      if (rest[0] == u'z' || rest[0] == u'j' || rest[0] == u't') s.size = Size::Long64;
      ++i;
    }
    if (i >= f.size()) {
      out += f.substr(start);  // a dangling '%' stays as written
      break;
    }
    s.conversion = f[i];
    switch (s.conversion) {
      case u'%':
        out += u'%';
        break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        out += Integer(s, args.Next());
        break;
      case u'c':
      case u'C':
        out += Pad(std::u16string(1, static_cast<char16_t>(args.Next().asInt())), s);
        break;
      case u's':
      case u'S':
        out += Text(s, args.Next());
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        out += Widen(Printf(NarrowSpec(s, "", static_cast<char>(s.conversion)), args.Next().asDouble()));
        break;
      case u'p': {
        Spec hex = s;
        hex.conversion = u'X';
        hex.size = Size::Long64;
        // At least eight uppercase digits, as in 00001234 for 0x1234; a larger pointer prints all
        // its digits.
        if (hex.precision < 0) hex.precision = 8;
        out += Integer(hex, args.Next());
        break;
      }
      case u'n':
        // Consumes the argument so that the conversions after it stay matched to theirs.
        args.Next();
        break;  // never writes through an argument
      default:
        out += f.substr(start, i - start + 1);
        break;
    }
  }
  return out;
}

}  // namespace mfc
