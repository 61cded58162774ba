#pragma once
// Installing a missing WebView2 run time from the dialog of a failed start:
// Microsoft's bootstrapper downloaded from the build's address into a file
// the system holds, run only with Microsoft's signature, then, once the
// run time is there, the program started again. Every step reports its
// progress in the user's language; a failure says which step failed and
// why, in words the dialog shows.

#include <optional>
#include <string_view>

#include "core/texts.hpp"
#include "net/transport.hpp"
#include "platform/fatal_dialog.hpp"
#include "platform/runtime_setup.hpp"

namespace tirvon::app {

[[nodiscard]] std::optional<platform::FatalInstallFailure> install_engine_runtime(
    platform::EngineRuntimeSetup& setup, std::string_view bootstrapper_url, const net::TransportFactory& transport,
    core::Language language, std::string_view product, const platform::FatalProgress& progress);

}  // namespace tirvon::app
