#pragma once
// Forced into every source of the fuzz build (the fuzz preset's -include).
// libc++ 16 has no floating-point std::from_chars yet, which the message
// reader uses to tell a number too large for a double. This stand-in reads
// the number the same way, in the "C" locale, with the same result codes, so
// the fuzzed reader decides exactly as the shipped one.
#ifdef __cplusplus
#include <version>
#endif
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <locale.h>

namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double read = strtod_l(text.c_str(), &end, c_locale);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = read;
  return {stop, errc{}};
}
}  // namespace std
#endif
