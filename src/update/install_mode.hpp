#pragma once
// How visible the installer of an update is; the application uses Passive.
// A header of its own, so the settings record names the same type without
// taking in the rest of the update layer.

namespace tirvon::update {

enum class InstallMode { BasicUi, Quiet, Passive };

}  // namespace tirvon::update
