#pragma once
// A compiled regular expression with Unicode-aware classes (\w matches any
// Unicode word character), matching on UTF-8 subjects with bounded effort.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core {

class Regex {
 public:
  // Compiles `pattern` in UTF mode. A Malformed error names the offset and
  // PCRE2's reason.
  [[nodiscard]] static std::expected<Regex, Error> compile(std::string_view pattern);

  // True when the pattern matches somewhere in `subject` (anchors in the
  // pattern decide whether it must match at the start). A subject that is not
  // valid UTF-8, or a match that exceeds the effort limits, does not match.
  [[nodiscard]] bool search(std::string_view subject) const;

  // True when the pattern matches the whole of `subject`.
  [[nodiscard]] bool full_match(std::string_view subject) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Code;
  Regex(std::string pattern, std::shared_ptr<const Code> code);
  [[nodiscard]] bool match(std::string_view subject, bool whole) const;

  std::string pattern_;
  std::shared_ptr<const Code> code_;  // immutable after compilation, so shared by copies
};

}  // namespace tirvon::core
