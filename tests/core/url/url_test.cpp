// Behaviour the application relies on directly. Breadth is covered by the
// web-platform-tests cases in url_conformance_test.cpp.

#include "core/url/origin.hpp"
#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tirvon::core::Url;

// EXPECT_TRUE is used because an ASSERT can only return from a void function. A failed parse is
// therefore recorded and the caller goes on with a default Url, so later mismatches in the same
// test may only follow from the first failure. A null base means the input must be absolute.
Url parse_ok(std::string_view input, const Url* base = nullptr) {
  auto url = Url::parse(input, base);
  EXPECT_TRUE(url.has_value()) << "'" << input << "' failed: " << (url ? "" : url.error().message);
  return url ? *url : Url();
}

// Absent parts read as empty strings, while protocol() keeps its trailing colon. host() equals
// hostname() here only because no port is shown.
TEST(Url, ErpLoginPageComponents) {
  const Url url = parse_ok("https://erp.example.com/login");
  EXPECT_EQ(url.href(), "https://erp.example.com/login");
  EXPECT_EQ(url.origin(), "https://erp.example.com");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.host(), "erp.example.com");
  EXPECT_EQ(url.hostname(), "erp.example.com");
  EXPECT_EQ(url.port(), "");
  EXPECT_EQ(url.pathname(), "/login");
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.hash(), "");
  EXPECT_TRUE(url.is_special());
  EXPECT_FALSE(url.has_opaque_path());
}

struct Normalisation {
  const char* input;
  const char* href;
};

// Samples are parsed without a base, so every input added to the list must be an absolute URL.
class UrlNormalisation : public testing::TestWithParam<Normalisation> {};

TEST_P(UrlNormalisation, Href) { EXPECT_EQ(parse_ok(GetParam().input).href(), GetParam().href); }

INSTANTIATE_TEST_SUITE_P(
    Samples, UrlNormalisation,
    testing::Values(
        // Scheme and host are case-insensitive; the default port disappears.
        Normalisation{"HTTPS://ERP.Example.COM:443/", "https://erp.example.com/"},
        Normalisation{"https://h:443/", "https://h/"}, Normalisation{"http://h:80/", "http://h/"},
        Normalisation{"https://h:080/", "https://h:80/"}, Normalisation{"  https://h/a\tb\n  ", "https://h/ab"},
        // Dot segments, also percent-encoded ones, and backslashes.
        Normalisation{"https://h/a/./b/../c", "https://h/a/c"}, Normalisation{"https://h/a/%2e%2E/b/.", "https://h/b/"},
        Normalisation{"https://h\\a\\..\\b", "https://h/b"}, Normalisation{"https://h/../../x", "https://h/x"},
        // Update endpoints: braces are escaped in the path, kept in the query.
        Normalisation{"https://updates.example.com/{{target}}/v.json?v={{current_version}}",
                      "https://updates.example.com/%7B%7Btarget%7D%7D/v.json?v={{current_version}}"},
        Normalisation{"https://h/a b?c d#e f", "https://h/a%20b?c%20d#e%20f"},
        Normalisation{"https://h/?it's", "https://h/?it%27s"},
        Normalisation{"web+demo://h/?it's", "web+demo://h/?it's"},
        Normalisation{"https://user:p@ss@h/", "https://user:p%40ss@h/"},
        Normalisation{"https://h/caf\xC3\xA9", "https://h/caf%C3%A9"},
        // IPv4 in every number form, IPv6 in canonical form.
        Normalisation{"http://192.168.0.1/", "http://192.168.0.1/"},
        Normalisation{"http://0x7f.1/", "http://127.0.0.1/"},
        Normalisation{"http://0300.0250.0.01/", "http://192.168.0.1/"},
        Normalisation{"http://4294967295/", "http://255.255.255.255/"},
        Normalisation{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        Normalisation{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        Normalisation{"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
        Normalisation{"http://[::FFFF:192.168.0.1]:8080/", "http://[::ffff:c0a8:1]:8080/"},
        Normalisation{"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
        // File URLs keep drive letters and drop "localhost".
        Normalisation{"file://localhost/C|/x/../..", "file:///C:/"},
        // Non-ASCII hosts that need no mapping beyond case become Punycode.
        Normalisation{"https://A\xC3\x87\xC3\x83O.com.br/", "https://xn--ao-siap.com.br/"},
        Normalisation{"https://fa\xC3\x9F.example/", "https://xn--fa-hia.example/"},
        Normalisation{"https://\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0."
                      "\xD0\xB8\xD1\x81\xD0\xBF\xD1\x8B\xD1\x82\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5/",
                      "https://xn--e1afmkfd.xn--80akhbyknj4f/"},
        Normalisation{"https://\xCE\x91\xCE\x92\xCE\x93.example/", "https://xn--mxacd.example/"},
        Normalisation{"https://XN--MXACD.example/", "https://xn--mxacd.example/"}));

TEST(Url, QueryAndFragmentDistinguishAbsentFromEmpty) {
  const Url bare = parse_ok("https://h/p");
  EXPECT_EQ(bare.query(), std::nullopt);
  EXPECT_EQ(bare.fragment(), std::nullopt);

  // The query starts at "?" and ends at once at "#", so both parts are present with no text.
  const Url empty = parse_ok("https://h/p?#");
  EXPECT_EQ(empty.query(), std::optional<std::string>(""));
  EXPECT_EQ(empty.fragment(), std::optional<std::string>(""));
  // search() gives the same answer for an absent and an empty query; only query() and href() tell
  // them apart.
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.href(), "https://h/p?#");

  const Url full = parse_ok("https://h/p?a=1#top");
  EXPECT_EQ(full.query(), std::optional<std::string>("a=1"));
  EXPECT_EQ(full.search(), "?a=1");
  EXPECT_EQ(full.hash(), "#top");
}

// The default port is dropped while parsing, so port_number() cannot tell a written 443 from none
// at all. 65535 is the largest value that fits the 16-bit result.
TEST(Url, PortNumberOnlyWhenNotDefault) {
  EXPECT_EQ(parse_ok("https://h:8443/").port_number(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(parse_ok("https://h:8443/").host(), "h:8443");
  EXPECT_EQ(parse_ok("https://h:443/").port_number(), std::nullopt);
  // The default belongs to the scheme: 443 is kept under http although https drops it.
  EXPECT_EQ(parse_ok("http://h:443/").port(), "443");
  EXPECT_EQ(parse_ok("https://h:65535/").port(), "65535");
}

// The origin of such a URL is the text "null", so origin() cannot tell one custom-scheme page from
// another; scheme and host have to be compared instead.
TEST(Url, CustomSchemeHasHostButOpaqueOrigin) {
  const Url url = parse_ok("tirvon://localhost/index.html");
  EXPECT_FALSE(url.is_special());
  EXPECT_EQ(url.origin(), "null");
  EXPECT_EQ(url.host(), "localhost");
  EXPECT_EQ(url.pathname(), "/index.html");
  EXPECT_EQ(url.href(), "tirvon://localhost/index.html");
  // Non-special hosts keep their case.
  EXPECT_EQ(parse_ok("tirvon://LocalHost/").host(), "LocalHost");
}

// With no slash after the scheme the rest is one opaque path, kept as written, capitals included.
// The query is still split off and its space escaped. host() returns an empty string here, and
// host_record() shows that there is no host at all.
TEST(Url, OpaquePaths) {
  const Url mail = parse_ok("mailto:Someone@Example.com?subject=Hi there");
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_EQ(mail.pathname(), "Someone@Example.com");
  EXPECT_EQ(mail.search(), "?subject=Hi%20there");
  EXPECT_EQ(mail.host(), "");
  EXPECT_EQ(mail.host_record(), std::nullopt);

  // An opaque path has no segments to replace, so a lone fragment resolves against it, keeping
  // path and query, but "other" fails.
  const Url relative = parse_ok("#part", &mail);
  EXPECT_EQ(relative.href(), "mailto:Someone@Example.com?subject=Hi%20there#part");
  EXPECT_FALSE(Url::parse("other", &mail).has_value());
}

// The last segment of the base, "page", is replaced: "next" gives /app/next, and "../login" also
// climbs out of "app". "?y=2" keeps the path, an empty input keeps path and query, and both lose
// "#f". "//other.example/" takes over only the scheme.
TEST(Url, ResolvesAgainstBase) {
  const Url base = parse_ok("https://erp.example.com/app/page?x=1#f");
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"next", "https://erp.example.com/app/next"},     {"../login", "https://erp.example.com/login"},
      {"/root", "https://erp.example.com/root"},        {"?y=2", "https://erp.example.com/app/page?y=2"},
      {"#g", "https://erp.example.com/app/page?x=1#g"}, {"//other.example/", "https://other.example/"},
      {"", "https://erp.example.com/app/page?x=1"},     {"tirvon://localhost/", "tirvon://localhost/"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.input, &base).href(), c.href) << c.input;
}

TEST(Url, FailuresCarryAReason) {
  struct Case {
    const char* input;
    const char* message;
  };
  // The numeric cases sit just past a limit: 65536 for a port, 256 for an IPv4 part, 4294967296
  // (2^32) for a whole address. "[1:2]" has two of eight groups and no "::". "%25" is decoded to
  // "%" before the host is checked, so escaping does not get a forbidden character through.
  const Case cases[] = {
      {"/login", "invalid URL: relative URL without a base"},
      {"", "invalid URL: relative URL without a base"},
      {"https://h:65536/", "invalid URL: invalid port number"},
      {"https://h:8o/", "invalid URL: invalid port number"},
      {"http://[1:2]/", "invalid URL: invalid IPv6 address"},
      {"http://[::1/", "invalid URL: invalid IPv6 address"},
      {"http://a b/", "invalid URL: invalid domain character"},
      {"http://a%25b/", "invalid URL: invalid domain character"},
      {"http://256.0.0.1/", "invalid URL: invalid IPv4 address"},
      {"http://4294967296/", "invalid URL: invalid IPv4 address"},
      {"https:///", "invalid URL: missing host"},
      {"https://user@/", "invalid URL: credentials without a host"},
      {"tirvon://a<b/", "invalid URL: invalid host character"},
      {"http://xn--a/", "invalid URL: invalid international domain name"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.input);
    // This must stop the test on an unexpected success, because error() may not be read from a
    // result that holds a value. The streamed href() is evaluated only in that case, when there is
    // a Url to read.
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.message) << c.input;
    EXPECT_EQ(url.error().kind, tirvon::core::ErrorKind::Malformed) << c.input;
  }
}

// The message says "unsupported", not "invalid", which keeps these hosts apart from a malformed
// name such as xn--a.
TEST(Url, InternationalHostsBeyondTheSimpleMappingsAreRefused) {
  // Arabic needs bidi checks and U+0130 a special case mapping; refusing
  // them is safer than producing a host a browser would not.
  EXPECT_EQ(Url::parse("https://\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.example/").error().message,
            "invalid URL: unsupported international domain name");
  EXPECT_FALSE(Url::parse("https://\xC4\xB0stanbul.example/").has_value());
  // Non-special hosts are only percent-encoded, never mapped.
  EXPECT_EQ(parse_ok("tirvon://\xC4\xB0/").host(), "%C4%B0");
}

// %EF%BF%BD is U+FFFD in UTF-8. The cut-short pair E2 98 yields one replacement, while C0 AF
// yields two, since C0 can never start a sequence. The literal is split before "b" because a hex
// escape would otherwise take it in as another digit.
TEST(Url, MalformedUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(parse_ok("https://h/\xFF").pathname(), "/%EF%BF%BD");
  EXPECT_EQ(parse_ok("https://h/?\xE2\x98").search(), "?%EF%BF%BD");
  // Overlong encoding of "/" must not act as a path separator.
  EXPECT_EQ(parse_ok("https://h/a\xC0\xAF"
                     "b")
                .pathname(),
            "/a%EF%BF%BD%EF%BF%BDb");
  // In a host the replacement character is refused rather than escaped, whether the bad byte
  // arrives raw or as %FF.
  EXPECT_EQ(Url::parse("https://\xFF/").error().message, "invalid URL: invalid domain character");
  EXPECT_EQ(Url::parse("https://%FF/").error().message, "invalid URL: invalid domain character");
}

// The default port and the dot segments are gone before the comparison. An empty query still
// counts as a difference, matching href(), which keeps the "?".
TEST(Url, EqualityFollowsNormalisedForm) {
  EXPECT_EQ(parse_ok("HTTPS://h:443/a/../b"), parse_ok("https://h/b"));
  EXPECT_NE(parse_ok("https://h/b"), parse_ok("https://h/b?"));
}

TEST(Url, OriginComparison) {
  using tirvon::core::url::Origin;
  // The Url is a temporary that ends with this call, so the Origin must not refer into it.
  const auto origin = [](const char* input) { return Origin::of(parse_ok(input)); };
  // Only scheme, host and port count: path and query differ here, and the written 443 equals the
  // implied one.
  EXPECT_TRUE(origin("https://a.example/x").is_same_origin(origin("https://A.example:443/y?z")));
  EXPECT_FALSE(origin("https://a.example/").is_same_origin(origin("https://a.example:8443/")));
  EXPECT_FALSE(origin("https://a.example/").is_same_origin(origin("http://a.example/")));
  // Opaque origins do not match even for identical URLs. Comparing their serialised form would
  // wrongly call them equal, as both read "null".
  EXPECT_FALSE(origin("tirvon://localhost/").is_same_origin(origin("tirvon://localhost/")));
  // A blob URL takes its origin from the URL inside its path, including the port that is not the
  // default.
  EXPECT_EQ(origin("blob:https://a.example:8443/id").serialize(), "https://a.example:8443");
  EXPECT_EQ(origin("file:///C:/x").serialize(), "null");
}

}  // namespace
