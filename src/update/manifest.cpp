#include "update/manifest.hpp"
#include "core/json_type.hpp"

#include <utility>

namespace tirvon::update {
namespace {

using nlohmann::json;

// Builds the document like the library's own DOM reader, but stops at the
// first container that would go past the nesting limit and keeps the
// reader's error text instead of throwing.
class LimitedDocumentBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // The DOM builder writes into `result` through a reference, so `result` must outlive this
  // object.
  explicit LimitedDocumentBuilder(json& result) : dom_(result, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return dom_.number_float(value, text); }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool key(string_t& value) { return dom_.key(value); }

  // enter() runs first, so a container past the limit is refused before the DOM builder creates
  // anything for it.
  bool start_object(std::size_t elements) { return enter() && dom_.start_object(elements); }
  bool end_object() {
    // No check against going below zero is needed: the parser reports an end only for a container
    // whose start was accepted.
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t elements) { return enter() && dom_.start_array(elements); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  // A template because the library passes different exception types, such as a syntax error or a
  // number out of range. Returning false ends the parse, and the error is not forwarded to dom_,
  // so the caller must drop the partly built document.
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/, const Exception& error) {
    // The library's texts start with an "[json.exception...]" tag that
    // means nothing to whoever reads an update status.
    std::string_view text = error.what();
    if (text.starts_with('[')) {
      if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    // Copied because `text` only views the exception's own buffer, which is gone once the parse
    // returns.
    message_ = std::string(text);
    return false;
  }

  [[nodiscard]] const std::string& message() const { return message_; }

 private:
  bool enter() {
    if (++depth_ > core::json_max_nesting) {
      message_ = core::json_nesting_error();
      return false;
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::size_t depth_ = 0;
  std::string message_;
};

std::string invalid_type(std::string_view key, const json& value, std::string_view expected) {
  return "invalid type for `" + std::string(key) +
         "`: " + core::json_type_description(value, core::JsonTypeWords::Article) + ", expected " +
         std::string(expected);
}

// A null pointer means the key is absent; a key holding JSON null gives a valid pointer, and
// callers tell the two apart. The pointer refers into `object` and lives no longer than it.
const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::expected<core::Url, std::string> decode_url(const json& value) {
  auto url = core::Url::parse(value.get_ref<const std::string&>());
  if (!url) return std::unexpected("invalid value for `url`: " + url.error().message);
  return *std::move(url);
}

std::expected<ManifestPlatformEntry, std::string> decode_platform_entry(const json& value) {
  if (!value.is_object())
    return std::unexpected("invalid type: " + core::json_type_description(value, core::JsonTypeWords::Article) +
                           ", expected a platform entry object");
  ManifestPlatformEntry entry;

  const json* url = member(value, "url");
  if (url == nullptr) return std::unexpected(std::string("missing field `url`"));
  if (!url->is_string()) return std::unexpected(invalid_type("url", *url, "a string"));
  auto parsed = decode_url(*url);
  if (!parsed) return std::unexpected(parsed.error());
  entry.url = *std::move(parsed);

  const json* signature = member(value, "signature");
  if (signature == nullptr) return std::unexpected(std::string("missing field `signature`"));
  if (!signature->is_string()) return std::unexpected(invalid_type("signature", *signature, "a string"));
  entry.signature = signature->get<std::string>();

  if (const json* elevated = member(value, "with_elevated_task")) {
    if (!elevated->is_boolean()) return std::unexpected(invalid_type("with_elevated_task", *elevated, "a boolean"));
    entry.with_elevated_task = elevated->get<bool>();
  }
  return entry;
}

}  // namespace

std::expected<json, UpdateError> read_json_document(std::string_view body) {
  // The reader would skip a UTF-8 byte-order mark; JSON text has none.
  if (body.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(UpdateError::json("a byte-order mark at the start of the body is not JSON"));
  }
  json document;
  LimitedDocumentBuilder builder(document);
  const bool complete = json::sax_parse(body.begin(), body.end(), &builder, json::input_format_t::json,
                                        /*strict=*/true, /*ignore_comments=*/false);
  if (!complete) {
    return std::unexpected(
        UpdateError::json(builder.message().empty() ? std::string("the body is not valid JSON") : builder.message()));
  }
  return document;
}

std::expected<UpdateManifest, UpdateError> decode_manifest(const json& value) {
  if (!value.is_object())
    return std::unexpected(
        UpdateError::json("invalid type: " + core::json_type_description(value, core::JsonTypeWords::Article) +
                          ", expected a release manifest"));
  UpdateManifest manifest;

  // "name" is an older spelling of "version"; a manifest may use either, not both.
  const json* version = member(value, "version");
  const json* name = member(value, "name");
  if (version != nullptr && name != nullptr) return std::unexpected(UpdateError::json("duplicate field `version`"));
  if (version == nullptr) version = name;
  if (version == nullptr) return std::unexpected(UpdateError::json("missing field `version`"));
  if (!version->is_string()) return std::unexpected(UpdateError::json(invalid_type("version", *version, "a string")));
  std::string_view version_text = version->get_ref<const std::string&>();
  // Tags such as "v1.2.0" (or "vv1.2.0") are common; only the lower-case v goes.
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto parsed_version = core::SemVer::parse(version_text);
  if (!parsed_version)
    return std::unexpected(UpdateError::json("invalid value for `version`: " + parsed_version.error().message));
  manifest.version = *std::move(parsed_version);

  const json* notes = member(value, "notes");
  if (notes != nullptr && !notes->is_null()) {
    if (!notes->is_string())
      return std::unexpected(UpdateError::json(invalid_type("notes", *notes, "a string or null")));
    manifest.notes = notes->get<std::string>();
  }
  const json* pub_date = member(value, "pub_date");
  if (pub_date != nullptr && !pub_date->is_null() && !pub_date->is_string()) {
    return std::unexpected(UpdateError::json(invalid_type("pub_date", *pub_date, "a string or null")));
  }
  const json* platforms = member(value, "platforms");
  if (platforms != nullptr && !platforms->is_null() && !platforms->is_object()) {
    return std::unexpected(UpdateError::json(invalid_type("platforms", *platforms, "an object or null")));
  }
  // The top-level download fields keep their types in both shapes, even
  // where the platforms shape then ignores them.
  const json* url = member(value, "url");
  if (url != nullptr && !url->is_null() && !url->is_string()) {
    return std::unexpected(UpdateError::json(invalid_type("url", *url, "a string")));
  }
  const json* signature = member(value, "signature");
  if (signature != nullptr && !signature->is_null() && !signature->is_string()) {
    return std::unexpected(UpdateError::json(invalid_type("signature", *signature, "a string")));
  }
  const json* elevated = member(value, "with_elevated_task");
  if (elevated != nullptr && !elevated->is_boolean()) {
    return std::unexpected(UpdateError::json(invalid_type("with_elevated_task", *elevated, "a boolean")));
  }

  if (pub_date != nullptr && pub_date->is_string()) {
    auto date = core::parse_rfc3339(pub_date->get_ref<const std::string&>());
    if (!date) return std::unexpected(UpdateError::json("invalid value for `pub_date`: " + date.error().message));
    manifest.pub_date = *std::move(date);
  }

  if (platforms != nullptr && platforms->is_object()) {
    // Every entry must be usable, not only ours: a manifest with a broken
    // entry is a broken release, whichever platform it hurts.
    ManifestPlatforms entries;
    for (const auto& [key, entry_value] : platforms->items()) {
      auto entry = decode_platform_entry(entry_value);
      if (!entry) return std::unexpected(UpdateError::json("platform `" + key + "`: " + entry.error()));
      entries.emplace(key, *std::move(entry));
    }
    manifest.download = std::move(entries);
    return manifest;
  }

  ManifestPlatformEntry flat;
  if (url == nullptr || url->is_null()) {
    return std::unexpected(UpdateError::json("the `url` field was not set on the updater response"));
  }
  if (signature == nullptr || signature->is_null()) {
    return std::unexpected(UpdateError::json("the `signature` field was not set on the updater response"));
  }
  auto flat_url = decode_url(*url);
  if (!flat_url) return std::unexpected(UpdateError::json(flat_url.error()));
  flat.url = *std::move(flat_url);
  flat.signature = signature->get<std::string>();
  flat.with_elevated_task = elevated != nullptr && elevated->get<bool>();
  manifest.download = std::move(flat);
  return manifest;
}

}  // namespace tirvon::update
