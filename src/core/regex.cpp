/*
 * Compiles each pattern twice with PCRE2, once as given and once wrapped to cover a whole subject,
 * and keeps both in one block that is freed with its last owner. The two public matchers share one
 * private method, which picks the compiled form and makes its own match data and limits for each
 * call, so concurrent calls share no mutable state.
 */
#include "core/regex.hpp"

// Must stand before the include, because pcre2.h uses it to map its generic names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tirvon::core {
namespace {
// Outside input (URLs from pages) is matched against these patterns, so a
// pathological subject must give up rather than spin.
constexpr std::uint32_t match_limit = 1'000'000;
constexpr std::uint32_t depth_limit = 10'000;
}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_code* anchored_code = nullptr;
  // Freeing null does nothing, so a block whose first or second build failed is released the same
  // way.
  ~Code() {
    pcre2_code_free(code);
    pcre2_code_free(anchored_code);
  }
};

Regex::Regex(std::string pattern, std::shared_ptr<const Code> code)
    : pattern_(std::move(pattern)), code_(std::move(code)) {}

std::expected<Regex, Error> Regex::compile(std::string_view pattern) {
  auto compiled = std::make_shared<Code>();
  auto build = [&](std::string_view text, pcre2_code*& out) -> std::expected<void, Error> {
    int error = 0;
    PCRE2_SIZE offset = 0;
    out = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), PCRE2_UTF | PCRE2_UCP, &error, &offset,
                        nullptr);
    if (out == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      return std::unexpected(Error::malformed("invalid regular expression at offset " + std::to_string(offset) + ": " +
                                              reinterpret_cast<const char*>(message)));
    }
    return {};
  };
  // Built first, so a syntax error's offset counts in the caller's own text and not in the wrapped
  // one, which starts three characters earlier.
  if (auto ok = build(pattern, compiled->code); !ok) return std::unexpected(ok.error());
  // A whole-subject match wraps the pattern so alternatives cannot end early.
  std::string whole = "(?:" + std::string(pattern) + ")\\z";
  // With "a|ab" and the subject "ab", the first branch stops after "a", \z refuses, and the
  // matcher goes back to try "ab". Unlike $, \z does not accept a trailing newline.
  if (auto ok = build(whole, compiled->anchored_code); !ok) return std::unexpected(ok.error());
  return Regex(std::string(pattern), std::move(compiled));
}

bool Regex::search(std::string_view subject) const { return match(subject, false); }

bool Regex::full_match(std::string_view subject) const { return match(subject, true); }

bool Regex::match(std::string_view subject, bool whole) const {
  const pcre2_code* code = whole ? code_->anchored_code : code_->code;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (data == nullptr || context == nullptr) {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    return false;
  }
  pcre2_set_match_limit(context, match_limit);
  pcre2_set_depth_limit(context, depth_limit);
  // An empty view may carry a null pointer, which the matcher refuses.
  const char* text = subject.data() != nullptr ? subject.data() : "";
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text), subject.size(), 0, whole ? PCRE2_ANCHORED : 0,
                             data, context);
  pcre2_match_data_free(data);
  pcre2_match_context_free(context);
  // No match, invalid UTF-8 and an exceeded limit are all negative codes, so callers cannot tell
  // them apart.
  return rc >= 0;
}

}  // namespace tirvon::core
