#pragma once
// What the dialog of a failed start says, from the error that ended it:
// the product's name, what failed in a user's words, what to do, and the
// technical text for whoever helps them. Known causes of a web engine that
// did not start get words of their own; everything else a general text.

#include <string_view>

#include "core/texts.hpp"
#include "platform/fatal_dialog.hpp"
#include "platform/platform_error.hpp"

namespace tirvon::app {

// `can_install_runtime`: the program can install a missing engine run time
// here; the dialog then offers it.
[[nodiscard]] platform::FatalDialog fatal_message(const platform::FatalError& error, core::Language language,
                                                  std::string_view product, bool can_install_runtime = false);

// Whether the error is a missing (or too old) engine run time.
[[nodiscard]] bool runtime_missing(const platform::FatalError& error);

}  // namespace tirvon::app
