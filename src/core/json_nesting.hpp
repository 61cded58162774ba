#pragma once
// How deeply JSON that comes from outside (update manifests, bridge
// messages) may nest arrays and objects. Its readers refuse a deeper text
// before building any value from it, because building, writing and comparing
// JSON values recurse once per level, and the Windows main thread has a
// stack of 1 MiB.

#include <cstddef>
#include <string>

namespace tirvon::core {

inline constexpr std::size_t json_max_nesting = 128;

// What a reader says about a text that nests deeper than json_max_nesting.
[[nodiscard]] inline std::string json_nesting_error() {
  return "JSON nested deeper than " + std::to_string(json_max_nesting) + " levels";
}

}  // namespace tirvon::core
