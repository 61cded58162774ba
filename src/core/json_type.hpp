#pragma once
// How an error text names the type of a JSON value that was not the one
// wanted ("invalid type for `url`: number `5`, expected a string"). Each
// reader keeps its own sentence, but the words come from here. The readers
// already speak three vocabularies that logs and pages see and rely on, so
// the vocabulary is chosen by the caller rather than unified.

#include "core/json_text.hpp"

#include <string>
#include <string_view>

namespace tirvon::core {

enum class JsonType { Null, Boolean, Integer, Float, String, Array, Object, Other };

enum class JsonTypeWords {
  // "null", "boolean", "number", "string", "array", "object": the bridge
  // message reader's, which checks values without building them.
  Plain,
  // "null", "boolean `true`", "number `5`", "a string", "an array",
  // "an object": the release manifest's.
  Article,
  // "null", "boolean `true`", "integer `5`", "floating point `1.5`",
  // "string \"x\"", "sequence", "map": the module commands'.
  Model,
};

// The word alone, without the value.
[[nodiscard]] constexpr std::string_view json_type_word(JsonType type, JsonTypeWords words) {
  const bool plain = words == JsonTypeWords::Plain;
  const bool model = words == JsonTypeWords::Model;
  switch (type) {
    case JsonType::Null: return "null";
    case JsonType::Boolean: return "boolean";
    case JsonType::Integer: return model ? "integer" : "number";
    case JsonType::Float: return model ? "floating point" : "number";
    case JsonType::String: return plain || model ? "string" : "a string";
    case JsonType::Array: return plain ? "array" : model ? "sequence" : "an array";
    case JsonType::Object: return plain ? "object" : model ? "map" : "an object";
    case JsonType::Other: break;
  }
  return words == JsonTypeWords::Article ? "an unsupported value" : "value";
}

template <typename BasicJson>
[[nodiscard]] JsonType json_type_of(const BasicJson& value) {
  using Stored = typename BasicJson::value_t;
  switch (value.type()) {
    case Stored::null: return JsonType::Null;
    case Stored::boolean: return JsonType::Boolean;
    case Stored::number_integer:
    case Stored::number_unsigned: return JsonType::Integer;
    case Stored::number_float: return JsonType::Float;
    case Stored::string: return JsonType::String;
    case Stored::array: return JsonType::Array;
    case Stored::object: return JsonType::Object;
    default: return JsonType::Other;
  }
}

// The value's type in the chosen words, followed by the value itself where
// those words show it: a boolean or number in backquotes, and, in the
// module commands' words, a string as JSON text.
template <typename BasicJson>
[[nodiscard]] std::string json_type_description(const BasicJson& value, JsonTypeWords words) {
  const JsonType type = json_type_of(value);
  std::string text(json_type_word(type, words));
  if (words == JsonTypeWords::Plain) return text;
  switch (type) {
    case JsonType::Boolean: return text + (value.template get<bool>() ? " `true`" : " `false`");
    case JsonType::Integer:
    case JsonType::Float: return text + " `" + value.dump() + "`";
    case JsonType::String: return words == JsonTypeWords::Model ? text + " " + json_text(value) : text;
    default: return text;
  }
}

}  // namespace tirvon::core
