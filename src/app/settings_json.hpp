#pragma once
// The settings record as JSON, for people and scripts that need to see what a
// build has compiled in. Field names are the record's own.

#include <nlohmann/json.hpp>

#include "app/settings.hpp"

namespace tirvon::app {

nlohmann::ordered_json to_json(const AppSettings& settings);

}  // namespace tirvon::app
