// Runs every case of web-platform-tests' urltestdata.json through the URL
// parser. The file stays outside the repository; its path is configured in
// CMake (TIRVON_URL_TESTDATA) and can be overridden at run time with the
// environment variable of the same name.
//
// Cases that only fail because a special URL's host holds non-ASCII text
// are tolerated: full IDNA mapping is outside what the parser implements.
// Every other failing case fails the test.

#include "core/url/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using tirvon::core::Url;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<unsigned> escape_value(const std::string& text, std::size_t backslash) {
  if (backslash + 6 > text.size() || text[backslash + 1] != 'u') return std::nullopt;
  for (std::size_t i = backslash + 2; i < backslash + 6; ++i) {
    if (!is_hex(text[i])) return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(text.substr(backslash + 2, 4), nullptr, 16));
}

// The file has lone UTF-16 surrogates in \u escapes; browsers turn those
// into U+FFFD when they convert the test's string to UTF-8, and the JSON
// reader rejects them, so they are rewritten before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    const auto value = escape_value(text, i);
    if (!value) {  // some other escape: copy it whole
      out.append(text, i, 2);
      ++i;
      continue;
    }
    if (*value >= 0xD800 && *value <= 0xDBFF) {
      const auto next = escape_value(text, i + 6);
      if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
        continue;
      }
    }
    if (*value >= 0xD800 && *value <= 0xDFFF) {
      out += "\\ufffd";
    } else {
      out.append(text, i, 6);
    }
    i += 5;
  }
  return out;
}

std::string quoted(const std::string& s) { return json(s).dump(-1, ' ', true, json::error_handler_t::replace); }

bool is_special_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

struct RoughSplit {
  std::string scheme;  // lowercased, "" when the text has none
  std::string host;    // "" when the text has no authority
};

// A deliberately simple reading of where the host would be, independent of
// the parser under test: scheme, then slashes, then up to the first
// delimiter, after the last "@".
RoughSplit rough_split(std::string text) {
  std::string cleaned;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  const auto first = cleaned.find_first_not_of(std::string("\0 \x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c", 12));
  text = first == std::string::npos ? std::string() : cleaned.substr(first);

  RoughSplit split;
  std::size_t pos = 0;
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::size_t i = 1;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
      ++i;
    if (i < text.size() && text[i] == ':') {
      for (std::size_t k = 0; k < i; ++k) split.scheme.push_back(static_cast<char>(std::tolower(text[k])));
      pos = i + 1;
    }
  }
  std::size_t slashes = pos;
  while (slashes < text.size() && (text[slashes] == '/' || text[slashes] == '\\')) ++slashes;
  const bool has_authority = slashes - pos >= 2 || (is_special_scheme(split.scheme) && split.scheme != "file");
  if (!has_authority) return split;
  const auto end = text.find_first_of("/\\?#", slashes);
  std::string authority = text.substr(slashes, end == std::string::npos ? std::string::npos : end - slashes);
  const auto at = authority.rfind('@');
  split.host = at == std::string::npos ? authority : authority.substr(at + 1);
  return split;
}

bool has_non_ascii(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte >= 0x80) return true;
    // "%e2%98%83" is non-ASCII too once the host parser decodes it.
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2]) &&
        std::stoi(s.substr(i + 1, 2), nullptr, 16) >= 0x80)
      return true;
  }
  return false;
}

// True when a case's host part, in a special URL, holds non-ASCII text: such
// a host needs the full IDNA mapping, which the parser does not implement.
bool needs_idna(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const RoughSplit in = rough_split(input);
  std::string effective_scheme = in.scheme;
  bool non_ascii_host = has_non_ascii(in.host);
  if (test["base"].is_string()) {
    const RoughSplit base = rough_split(test["base"].get<std::string>());
    if (effective_scheme.empty()) effective_scheme = base.scheme;
    non_ascii_host = non_ascii_host || has_non_ascii(base.host);
  }
  if (test.contains("hostname") && test["hostname"].get<std::string>().find("xn--") != std::string::npos &&
      has_non_ascii(input))
    return true;
  return non_ascii_host && is_special_scheme(effective_scheme);
}

// Empty when the case passes, otherwise what went wrong.
std::string run_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const bool expect_failure = test.value("failure", false);

  std::optional<Url> base;
  if (test["base"].is_string()) {
    auto parsed_base = Url::parse(test["base"].get<std::string>());
    if (!parsed_base) {
      return expect_failure ? std::string() : "base failed to parse: " + parsed_base.error().message;
    }
    base = std::move(*parsed_base);
  }

  const auto url = Url::parse(input, base ? &*base : nullptr);
  if (expect_failure) return url ? "expected failure, parsed as " + quoted(url->href()) : std::string();
  if (!url) return "expected success, failed with \"" + url.error().message + "\"";

  const std::pair<const char*, std::string> actual[] = {
      {"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
      {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
      {"hostname", url->hostname()}, {"port", url->port()},         {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()},
  };
  std::string differences;
  for (const auto& [field, value] : actual) {
    if (!test.contains(field)) continue;
    const std::string expected = test[field].get<std::string>();
    if (expected != value) {
      if (!differences.empty()) differences += "; ";
      differences += std::string(field) + " " + quoted(value) + " != expected " + quoted(expected);
    }
  }
  return differences;
}

TEST(UrlConformance, WebPlatformTestsUrlTestData) {
  std::string path = TIRVON_URL_TESTDATA;
  if (const char* override_path = std::getenv("TIRVON_URL_TESTDATA"); override_path && *override_path) {
    path = override_path;
  }
  const auto text = read_file(path);
  if (!text) {
    FAIL() << "cannot read urltestdata.json at '" << path
           << "'. Set the CMake cache variable TIRVON_URL_TESTDATA (or the environment variable of that name) "
              "to the file from web-platform-tests url/resources/urltestdata.json.";
  }
  const json cases = json::parse(replace_lone_surrogates(*text), nullptr, false);
  ASSERT_FALSE(cases.is_discarded()) << path << " is not valid JSON";
  ASSERT_TRUE(cases.is_array()) << path << " does not hold a JSON array";

  std::size_t total = 0;
  std::size_t passed = 0;
  std::vector<std::string> tolerated;
  std::vector<std::string> failures;
  for (const auto& test : cases) {
    if (!test.is_object()) continue;  // strings are comments
    ++total;
    const std::string problem = run_case(test);
    if (problem.empty()) {
      ++passed;
      continue;
    }
    const std::string base = test["base"].is_string() ? quoted(test["base"].get<std::string>()) : "null";
    std::string line = "input " + quoted(test["input"].get<std::string>()) + ", base " + base + ": " + problem;
    if (needs_idna(test)) {
      tolerated.push_back("[needs IDNA, tolerated] " + line);
    } else {
      failures.push_back(line);
    }
  }

  std::cout << "url conformance: " << passed << " of " << total << " cases pass\n";
  for (const auto& line : tolerated) std::cout << "  " << line << "\n";
  for (const auto& line : failures) std::cout << "  FAIL " << line << "\n";
  EXPECT_GT(total, 0u) << path << " holds no test cases";
  EXPECT_TRUE(failures.empty()) << failures.size() << " case(s) fail that do not depend on IDNA mapping";
}

}  // namespace
