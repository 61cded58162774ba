#pragma once

// The basic URL parser: a state machine over the input's code points whose
// states and steps follow the WHATWG URL Standard one to one, so a behaviour
// can be checked against the standard's text state by state.
//
// Each state function opens with the state's name as the standard writes it,
// and each branch carries the number of the step it implements ("// 2.5"),
// counted within that state. The numbers are those of the standard's review
// draft of February 2025, the revision whose behaviour this parser has (a
// later one changes the opaque path state). Steps that only signal a
// validation error, or only apply to a state override, have no code here, so
// the numbers skip them.
//
// Only whole-URL parsing is supported: there is no state override (the
// standard's hook for the URL API setters), and validation errors that do
// not end parsing are not collected.

#include "core/url/url.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tirvon::core::url {

class BasicParser {
 public:
  [[nodiscard]] static std::expected<Url, Error> parse(std::string_view input, const Url* base);

 private:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // The outcome of one run of a state: carry on, or stop with a failure.
  using Step = std::expected<void, Error>;

  BasicParser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  [[nodiscard]] std::expected<Url, Error> run();
  [[nodiscard]] Step run_state(char32_t c);

  // Pointer helpers. "Remaining" is everything after the current code point.
  [[nodiscard]] char32_t at(std::ptrdiff_t index) const;
  [[nodiscard]] bool remaining_starts_with(std::u32string_view text) const;
  [[nodiscard]] bool input_from_pointer_starts_with_windows_drive_letter() const;
  void decrease_pointer(std::ptrdiff_t count = 1) { pointer_ -= count; }

  // Path helpers; both assume the URL does not have an opaque path.
  [[nodiscard]] std::vector<std::string>& path_list();
  void shorten_path();

  Step scheme_start_state(char32_t c);
  Step scheme_state(char32_t c);
  Step no_scheme_state(char32_t c);
  Step special_relative_or_authority_state(char32_t c);
  Step path_or_authority_state(char32_t c);
  Step relative_state(char32_t c);
  Step relative_slash_state(char32_t c);
  Step special_authority_slashes_state(char32_t c);
  Step special_authority_ignore_slashes_state(char32_t c);
  Step authority_state(char32_t c);
  Step host_state(char32_t c);
  Step port_state(char32_t c);
  Step file_state(char32_t c);
  Step file_slash_state(char32_t c);
  Step file_host_state(char32_t c);
  Step path_start_state(char32_t c);
  Step path_state(char32_t c);
  Step opaque_path_state(char32_t c);
  Step query_state(char32_t c);
  Step fragment_state(char32_t c);

  std::u32string input_;
  const Url* base_;
  Url url_;
  // The basic URL parser's steps 4 and 6 to 8.
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace tirvon::core::url
