// Reading a response body as JSON and decoding it as a release manifest,
// without any network.

#include "update/manifest.hpp"

#include <gtest/gtest.h>

namespace tirvon::update {
namespace {

// Feeds literal JSON texts to the reader and the manifest decoder and checks the values or error
// messages that come out. The reader tests call read_json_document directly, because many of their
// texts must fail there. The decoder tests go through decode_text, which first reads the text,
// then hands the document to decode_manifest. Both stages report errors of kind Json, so
// decode_text records a test failure when the reading step fails; a rejection expected from the
// decoder cannot then pass because of a malformed literal. The tests share no state.
std::expected<UpdateManifest, UpdateError> decode_text(std::string_view text) {
  auto document = read_json_document(text);
  EXPECT_TRUE(document.has_value()) << text << ": " << document.error().message;
  if (!document) return std::unexpected(document.error());
  return decode_manifest(*document);
}

// Builds a text whose innermost array is empty, so a depth of 2 gives "[[]]". The depth must not
// be negative, since it is converted to an unsigned length. Parentheses matter in the string
// constructors: braces would make a list of characters instead of a repeated one.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A bare string, null or array counts as a document here; refusing what is not an object is left
// to decode_manifest. The 128 nested arrays sit exactly on the accepted side of the depth limit,
// and the 129 in the next test are the first beyond it.
TEST(ReadJsonDocument, AcceptsOneValueWithSurroundingWhitespace) {
  const std::vector<std::string> texts = {"{}",   " \t\r\n{\"a\": [1, 2]}\n ", "[]", "\"text\"",
                                          "null", nested_arrays(128)};
  for (const auto& text : texts) {
    EXPECT_TRUE(read_json_document(text).has_value()) << text;
  }
}

TEST(ReadJsonDocument, RefusesWhatIsNotStrictJson) {
  // Each text breaks one rule of strict JSON, so an entry that starts being accepted shows which
  // rule was relaxed. The last two go past the depth limit, once with arrays alone and once with
  // an object inside 129 arrays, which makes 130 levels.
  const std::vector<std::string> bad = {
      "",
      "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>",
      "{} trailing",
      "{}{}",
      "{\"a\": 1,}",
      "{\"a\": 1} // comment",
      "/* comment */ {}",
      "\xEF\xBB\xBF{}",                 // byte-order mark
      "{\"notes\": \"caf\xE9\"}",       // Latin-1, not UTF-8
      "{\"notes\": \"\xED\xA0\x80\"}",  // an encoded surrogate
      "{\"notes\": \"\\ud800\"}",       // a lone surrogate escape
      "{\"notes\": \"line\nbreak\"}",   // a raw control character in a string
      "\v{}",                           // not JSON whitespace
      nested_arrays(129),
      std::string(129, '[') + "{}" + std::string(129, ']'),
  };
  for (const auto& text : bad) {
    // The reader is called directly, since decode_text would record a failure for the very refusal
    // that is expected here.
    const auto document = read_json_document(text);
    EXPECT_FALSE(document.has_value()) << text;
    if (!document) {
      EXPECT_FALSE(document.error().message.empty());
      EXPECT_EQ(document.error().kind, UpdateErrorKind::Json);
    }
  }
}

// Each "{\"k\":" opens one level. With the scalar 1 at the centre the depth is 128 and the text is
// accepted; with "[]" at the centre the array becomes level 129 and the text is refused. Objects
// and arrays therefore have to share one counter.
TEST(ReadJsonDocument, NestingLimitCountsObjectsAndArraysAlike) {
  std::string deep_objects;
  for (int i = 0; i < 128; ++i) deep_objects += "{\"k\":";
  std::string deep_objects_closed = deep_objects + "1" + std::string(128, '}');
  EXPECT_TRUE(read_json_document(deep_objects_closed).has_value());
  const auto too_deep = read_json_document(deep_objects + "[]" + std::string(128, '}'));
  ASSERT_FALSE(too_deep.has_value());
  // The message has to name the limit, so changing the limit means changing this test and the
  // depths used above.
  EXPECT_NE(too_deep.error().message.find("128"), std::string::npos);
}

// The later value replaces the earlier one whole, without merging: "x" ends as {"b": 2} and the
// "a" of its first object is gone.
TEST(ReadJsonDocument, ARepeatedKeyKeepsItsLastValue) {
  const auto document = read_json_document(R"({"version": "1.0.0", "version": "2.0.0", "x": {"a": 1}, "x": {"b": 2}})");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ((*document)["version"], "2.0.0");
  EXPECT_EQ((*document)["x"], nlohmann::json({{"b", 2}}));
}

// When `platforms` holds an object, the top-level `url` and `signature` are ignored, as are
// unknown keys at the top and inside an entry. The leading "v" is dropped from the version, and
// `with_elevated_task` is false for an entry that leaves it out.
TEST(DecodeManifest, PlatformsShape) {
  const auto manifest = decode_text(R"({
      "version": "v1.2.0",
      "notes": "Fixes.",
      "pub_date": "2024-05-01T10:00:00.5+02:00",
      "url": "https://ignored.example.com/top.msi",
      "signature": "ignored",
      "platforms": {
        "windows-x86_64": {"url": "https://updates.example.com/a b.msi", "signature": "c2ln", "with_elevated_task": true},
        "linux-x86_64": {"url": "https://updates.example.com/a.AppImage", "signature": "c2ln", "extra": 1}
      },
      "unknown": [1, 2, 3]
  })");
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "1.2.0");
  EXPECT_EQ(manifest->notes, "Fixes.");
  ASSERT_TRUE(manifest->pub_date.has_value());
  // The offset is kept in minutes: +02:00 is 2 * 60 = 120.
  EXPECT_EQ(manifest->pub_date->offset_minutes, 120);
  // std::get throws if the variant holds the other alternative, so this line also checks which of
  // the two shapes was chosen.
  const auto& platforms = std::get<ManifestPlatforms>(manifest->download);
  ASSERT_EQ(platforms.size(), 2u);
  const auto& ours = platforms.at("windows-x86_64");
  // The URL is parsed and normalised, not stored as written: the space in "a b.msi" comes back as
  // %20.
  EXPECT_EQ(ours.url.href(), "https://updates.example.com/a%20b.msi");
  EXPECT_EQ(ours.signature, "c2ln");
  EXPECT_TRUE(ours.with_elevated_task);
  EXPECT_FALSE(platforms.at("linux-x86_64").with_elevated_task);
}

// `name` is accepted in place of `version`, and a null `platforms` counts as absent, so the
// top-level `url` and `signature` supply the download. Null is equally allowed for `notes` and
// `pub_date`, which then stay unset.
TEST(DecodeManifest, FlatShape) {
  const auto manifest = decode_text(
      R"({"name": "1.0.4-rc.1+build.7", "url": "https://updates.example.com/setup.exe", "signature": "c2ln",
          "notes": null, "pub_date": null, "platforms": null})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "1.0.4-rc.1+build.7");
  EXPECT_EQ(manifest->notes, std::nullopt);
  EXPECT_EQ(manifest->pub_date.has_value(), false);
  const auto& entry = std::get<ManifestPlatformEntry>(manifest->download);
  EXPECT_EQ(entry.url.href(), "https://updates.example.com/setup.exe");
  EXPECT_EQ(entry.signature, "c2ln");
  EXPECT_FALSE(entry.with_elevated_task);

  const auto elevated = decode_text(
      R"({"version": "1.0.4", "url": "https://u.example.com/s.exe", "signature": "c2ln", "with_elevated_task": true})");
  ASSERT_TRUE(elevated.has_value()) << elevated.error().message;
  EXPECT_TRUE(std::get<ManifestPlatformEntry>(elevated->download).with_elevated_task);
}

TEST(DecodeManifest, VersionSpellings) {
  struct Case {
    std::string version;
    std::optional<std::string> normal;  // none: rejected
  };
  // Lower-case "v" prefixes are stripped even when repeated, so "vv1.0.4" gives "1.0.4", but an
  // upper-case "V" is not. What remains must be a full semantic version: three numbers, no leading
  // zero and no surrounding space. Pre-release and build parts survive.
  const std::vector<Case> cases = {
      {"1.0.4", "1.0.4"},       {"v1.0.4", "1.0.4"},      {"vv1.0.4", "1.0.4"},  {"1.0.4-rc.1", "1.0.4-rc.1"},
      {"1.0.3+7", "1.0.3+7"},   {"V1.0.4", std::nullopt}, {"1.0", std::nullopt}, {"01.0.4", std::nullopt},
      {" 1.0.4", std::nullopt}, {"v", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // The version is spliced into the JSON without escaping, so a new case must not contain a
    // quote or a backslash.
    const auto manifest = decode_text(R"({"version": ")" + c.version +
                                      R"(", "url": "https://u.example.com/s.exe", "signature": "c2ln"})");
    if (c.normal) {
      ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
      EXPECT_EQ(manifest->version.to_string(), *c.normal);
    } else {
      ASSERT_FALSE(manifest.has_value());
      EXPECT_TRUE(manifest.error().message.starts_with("invalid value for `version`: ")) << manifest.error().message;
    }
  }
}

// The reader has already reduced the two keys to the last one, so the decoder sees a single
// `version` and reports no duplicate. Giving both `version` and `name` is different: those are two
// distinct keys, and that is refused in the Rejections test.
TEST(DecodeManifest, RepeatedVersionKeyUsesTheSecondValue) {
  const auto manifest = decode_text(
      R"({"version": "1.0.4", "version": "v2.0.0", "url": "https://u.example.com/s.exe", "signature": "c2ln"})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "2.0.0");
}

TEST(DecodeManifest, PubDateMustBeAFullDateTime) {
  const auto with = [](std::string_view date) {
    return decode_text(
        R"({"version": "1.0.4", "url": "https://u.example.com/s.exe", "signature": "c2ln", "pub_date": ")" +
        std::string(date) + "\"}");
  };
  const auto accepted = with("2024-05-01T10:00:00Z");
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  // The date keeps its original text beside the parsed parts.
  EXPECT_EQ(accepted->pub_date->text, "2024-05-01T10:00:00Z");

  // The bad dates lack, in turn, the time, the "T" separator, the offset, and any date form at
  // all.
  for (const std::string_view bad : {"2024-05-01", "2024-05-01 10:00:00Z", "2024-05-01T10:00:00", "yesterday"}) {
    const auto rejected = with(bad);
    ASSERT_FALSE(rejected.has_value()) << bad;
    EXPECT_TRUE(rejected.error().message.starts_with("invalid value for `pub_date`: ")) << rejected.error().message;
    // A message longer than the bare prefix shows that a reason follows it.
    EXPECT_GT(rejected.error().message.size(), std::string_view("invalid value for `pub_date`: ").size());
  }
}

TEST(DecodeManifest, Rejections) {
  struct Case {
    std::string json;
    std::string message;  // exact, or a fragment when `exact` is false
    bool exact = true;
  };
  const std::string ok_entry = R"({"url": "https://u.example.com/w.msi", "signature": "c2ln"})";
  // Null is treated differently by field. In the flat shape a null `url` or `signature` gives the
  // same message as a missing one, while a null `version`, or a null `with_elevated_task` inside a
  // platform entry, is an invalid type. Errors inside an entry carry the platform's name in front,
  // so the fault can be found among several entries.
  const std::vector<Case> cases = {
      {R"([])", "expected a release manifest", false},
      {R"("1.0.4")", "expected a release manifest", false},
      {R"({"url": "https://u.example.com/s.exe", "signature": "c2ln"})", "missing field `version`"},
      {R"({"version": "1.0.4", "name": "1.0.4", "url": "https://u.example.com/s.exe", "signature": "c2ln"})",
       "duplicate field `version`"},
      {R"({"version": 104, "url": "https://u.example.com/s.exe", "signature": "c2ln"})", "invalid type for `version`",
       false},
      {R"({"version": null, "url": "https://u.example.com/s.exe", "signature": "c2ln"})", "invalid type for `version`",
       false},
      {R"({"version": "1.0.4", "notes": 5, "url": "https://u.example.com/s.exe", "signature": "c2ln"})",
       "invalid type for `notes`", false},
      {R"({"version": "1.0.4", "pub_date": 20240501, "url": "https://u.example.com/s.exe", "signature": "c2ln"})",
       "invalid type for `pub_date`", false},
      {R"({"version": "1.0.4", "platforms": []})", "invalid type for `platforms`", false},
      {R"({"version": "1.0.4", "url": "https://u.example.com/s.exe", "signature": "c2ln", "with_elevated_task": "yes"})",
       "invalid type for `with_elevated_task`", false},
      // Flat shape: the two fixed messages, url first.
      {R"({"version": "1.0.4"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.4", "url": null, "signature": "c2ln"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.4", "url": "https://u.example.com/s.exe"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.4", "url": "https://u.example.com/s.exe", "signature": null})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.4", "url": "setup.exe", "signature": "c2ln"})", "invalid value for `url`", false},
      {R"({"version": "1.0.4", "url": "https://exa mple.com/s.exe", "signature": "c2ln"})", "invalid value for `url`",
       false},
      // Platforms shape: every entry is checked, not only ours.
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": )" + ok_entry +
           R"(, "darwin-aarch64": {"url": "https://u.example.com/m.tar.gz"}}})",
       "platform `darwin-aarch64`: missing field `signature`"},
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": {"signature": "c2ln"}}})",
       "platform `windows-x86_64`: missing field `url`"},
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": {"url": "not a url", "signature": "c2ln"}}})",
       "platform `windows-x86_64`: invalid value for `url`", false},
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": {"url": 1, "signature": "c2ln"}}})",
       "platform `windows-x86_64`: invalid type for `url`", false},
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": "https://u.example.com/w.msi"}})",
       "platform `windows-x86_64`: invalid type", false},
      {R"({"version": "1.0.4", "platforms": {"windows-x86_64": {"url": "https://u.example.com/w.msi", "signature": "c2ln", "with_elevated_task": null}}})",
       "platform `windows-x86_64`: invalid type for `with_elevated_task`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto manifest = decode_text(c.json);
    // ASSERT leaves the whole test function, so the rows after a failing one are not run; it is
    // needed because error() may be read only when there is no value.
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().kind, UpdateErrorKind::Json);
    if (c.exact) {
      EXPECT_EQ(manifest.error().message, c.message);
    } else {
      EXPECT_NE(manifest.error().message.find(c.message), std::string::npos) << manifest.error().message;
    }
  }
}

// "Version" and "URL" are passed over as unknown keys. With both fields effectively missing, the
// version is the one reported.
TEST(DecodeManifest, KeysAreCaseSensitive) {
  const auto manifest =
      decode_text(R"({"Version": "1.0.4", "URL": "https://u.example.com/s.exe", "signature": "c2ln"})");
  ASSERT_FALSE(manifest.has_value());
  EXPECT_EQ(manifest.error().message, "missing field `version`");
}

// The shape is chosen by the presence of the object, not by its contents. If an empty object fell
// back to the flat shape, this text would fail for want of a `url`.
TEST(DecodeManifest, AnEmptyPlatformsObjectIsStillThePlatformsShape) {
  const auto manifest = decode_text(R"({"version": "1.0.4", "platforms": {}})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
  EXPECT_TRUE(std::get<ManifestPlatforms>(manifest->download).empty());
}

}  // namespace
}  // namespace tirvon::update
