// printf-style formatting into UTF-16 with typed arguments: %d %i %u %x %X %o %c %s %S %f
// %e %g %p and %%, with flags, width, precision ('*' too) and the h, l, ll, I64 sizes. As on
// the device, int and long are 32 bits: without ll or I64 a value is cut to 32 bits.
// A missing or mismatched argument prints as 0 or an empty text, never reads past the list.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace mfc {

class FormatArg {
 public:
  enum class Kind : uint8_t { None, Signed, Unsigned, Double, Wide, Narrow, Pointer };

  FormatArg() = default;
  template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>) FormatArg(T v) {  // NOLINT: implicit by design
    if constexpr (std::is_enum_v<T>) {
      *this = FormatArg(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      int_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::Unsigned;
      int_ = static_cast<int64_t>(static_cast<uint64_t>(v));
    }
  }
  FormatArg(double v) : kind_(Kind::Double), double_(v) {}
  FormatArg(float v) : kind_(Kind::Double), double_(v) {}
  FormatArg(const char16_t* s)
      : kind_(Kind::Wide), wide_(s ? std::u16string_view(s) : std::u16string_view()), null_(!s) {}
  FormatArg(char16_t* s) : FormatArg(static_cast<const char16_t*>(s)) {}
  FormatArg(std::u16string_view s) : kind_(Kind::Wide), wide_(s) {}
  FormatArg(const std::u16string& s) : kind_(Kind::Wide), wide_(s) {}
  FormatArg(const char* s) : kind_(Kind::Narrow), narrow_(s ? std::string_view(s) : std::string_view()), null_(!s) {}
  FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
  FormatArg(const void* p) : kind_(Kind::Pointer), int_(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))) {}
  // Text-like classes (CString) convert through their string view.
  template <class T>
  requires(std::is_convertible_v<const T&, std::u16string_view> && !std::is_pointer_v<T> &&
           !std::is_same_v<T, std::u16string> && !std::is_same_v<T, std::u16string_view>) FormatArg(const T& s)
      : FormatArg(static_cast<std::u16string_view>(s)) {}

  Kind kind() const { return kind_; }
  int64_t asInt() const;
  double asDouble() const;
  bool isNullText() const { return null_; }
  std::u16string_view wide() const { return wide_; }
  std::string_view narrow() const { return narrow_; }

 private:
  Kind kind_ = Kind::None;
  int64_t int_ = 0;
  double double_ = 0;
  std::u16string_view wide_;
  std::string_view narrow_;
  bool null_ = false;
};

std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args);

}  // namespace mfc
