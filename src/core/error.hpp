#pragma once
// The error of every core operation: what went wrong, for a caller that
// reacts differently, and the text a person reads. The text is what logs,
// pages and messages carry verbatim, so it is written in full here and never
// rebuilt from the kind.

#include <string>
#include <utility>

namespace tirvon::core {

enum class ErrorKind {
  Malformed,   // the input does not have the form the parser reads
  OutOfRange,  // the input has the form, but a value in it is one that cannot be
  System,      // the operating system refused a call the operation needs
};

struct Error {
  ErrorKind kind = ErrorKind::Malformed;
  std::string message;

  [[nodiscard]] static Error malformed(std::string message) { return {ErrorKind::Malformed, std::move(message)}; }
  [[nodiscard]] static Error out_of_range(std::string message) { return {ErrorKind::OutOfRange, std::move(message)}; }
  [[nodiscard]] static Error system(std::string message) { return {ErrorKind::System, std::move(message)}; }

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace tirvon::core
