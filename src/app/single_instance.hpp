#pragma once
// One running copy of the application per web-engine profile, where the
// backend keeps one (see platform/single_instance.hpp): a later start hands
// over to the copy that runs, which brings its first window to the front,
// and ends with 0 without showing anything. Runs that share one engine
// context for test automation, and settings without windows, claim nothing.

#include <expected>
#include <vector>

#include "app/application.hpp"
#include "app/pending_window.hpp"
#include "platform/platform.hpp"

namespace tirvon::app {

// The desktop's token for this start: the startup notification's id or the
// activation token, as the launcher set it. Read before the toolkit starts,
// which takes the variables out of the environment.
[[nodiscard]] platform::InstanceHandOver this_start_from_environment();

// Main thread, once `loop` exists and before any window is made. The claim
// holds this copy's place for as long as it lives; later starts bring the
// first pending window (or, once it has gone, another open one) forward.
[[nodiscard]] std::expected<platform::InstanceClaim, platform::PlatformError> claim_instance(
    const AppHandle& app, platform::Platform& platform, platform::EventLoop& loop,
    const std::vector<PendingWindow>& pending, const platform::InstanceHandOver& this_start);

}  // namespace tirvon::app
