// The local origin's request handler over asset maps: the embedded one with
// the loader page, and maps made here whose entries the test compresses.

#include "window/local_origin.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "app/settings.hpp"
#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::window {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes as they are. A string literal passed here ends at its first zero byte, so
// content with zeros has to be written as `Bytes`.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Quality 11, as the build stores assets, unless a test needs speed.
Bytes brotli(const Bytes& input, int quality = BROTLI_MAX_QUALITY) {
  // Room for the worst case, since compressed data can be longer than its input.
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()));
  // Goes in as the room available and comes back as the number of bytes written.
  std::size_t size = out.size();
  EXPECT_EQ(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, input.size(), input.data(),
                                  &size, out.data()),
            BROTLI_TRUE);
  // The unused room must go: zeros left after the end of the stream would make the asset fail to
  // decode, as the test with a trailing byte shows.
  out.resize(size);
  return out;
}

// An asset map over stored bytes that this object keeps alive.
class TestAssets {
 public:
  // Compresses first, as the map holds stored bytes. `add_stored` takes them unchanged, which is
  // how tests put in broken entries.
  TestAssets& add(std::string key, const Bytes& content) { return add_stored(std::move(key), brotli(content)); }
  TestAssets& add(std::string key, std::string_view content) { return add(std::move(key), bytes_of(content)); }
  TestAssets& add_stored(std::string key, Bytes stored) {
    // Each entry has its own allocation, so when `stored_` grows only pointers move and the bytes
    // the map refers to stay where they are.
    stored_.push_back(std::make_unique<Bytes>(std::move(stored)));
    map_.insert(std::move(key), *stored_.back());
    return *this;
  }
  // The object has to outlive whatever uses this map, because the bytes behind it belong to
  // `stored_`.
  const core::AssetMap& map() const { return map_; }

 private:
  // Declared before the map, so it is destroyed after it and the map does not outlast its bytes.
  std::vector<std::unique_ptr<Bytes>> stored_;
  core::AssetMap map_;
};

// Names are compared exactly, including case, and the first match wins. A missing header gives a
// text that tests can compare like a value, which also tells it apart from a header that is
// present but empty.
std::string header(const platform::LocalOriginResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. On failure it goes on
// with empty bytes: an absent entry becomes an empty span, which does not decode, and the caller
// gets an empty page.
Bytes loader_page() {
  const auto stored = app::embedded_assets().find("/index.html");
  EXPECT_TRUE(stored.has_value());
  auto page = decompress_asset(stored.value_or(std::span<const std::uint8_t>{}));
  EXPECT_TRUE(page.has_value());
  return page.value_or(Bytes{});
}

// Passed as the origin of the asking window; it comes back in the Access-Control-Allow-Origin
// header.
constexpr std::string_view main_window_origin = "https://erp.vendor.test";

TEST(LoaderPage, ForwardsToTheLoginUrlOfTheBuildHalfASecondAfterItsScriptRuns) {
  const std::string page = text_of(loader_page());
  // Set by the build, so the test follows whatever login URL the page was built with. The visible
  // text and the script must both hold it.
  const std::string login = TIRVON_TEST_ERP_LOGIN_URL;
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(page.find("content=\"width=device-width, initial-scale=1.0\""), std::string::npos);
  EXPECT_NE(page.find("<title>ERP Tirvon+</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Carregando ERP Tirvon+...</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>Redirecionando para " + login + "</p>"), std::string::npos);
  // The line break and the spaces are part of the match, which ties the assignment to the 500 ms
  // timer around it. Indenting the script differently in the page breaks this check.
  EXPECT_NE(page.find("window.location.href = \"" + login + "\";\n        }, 500);"), std::string::npos);
  EXPECT_NE(page.find("animation: spin 1s linear infinite;"), std::string::npos);
  EXPECT_EQ(page.find("@TIRVON_"), std::string::npos) << "a placeholder was left in the page";
}

TEST(LocalOrigin, AnswersTheRootItsPageAndEveryMissWithTheLoaderPageAsHtml) {
  const Bytes page = loader_page();
  const core::AssetMap assets = app::embedded_assets();
  struct Case {
    std::string url;
    // True when the first lookup fails, so that a diagnostic line is expected; the answer is the
    // loader page either way.
    bool misses;
  };
  // The cases without a miss must all come down to /index.html before the first lookup: the query
  // or fragment is cut at whichever mark comes first, %69 is decoded to "i", a trailing slash is
  // dropped, and "." and double slashes fold away.
  const Case cases[] = {
      {"tirvon://localhost", false},
      {"tirvon://localhost/", false},
      {"tirvon://localhost/index.html", false},
      {"tirvon://localhost/index", true},  // the ".html" fallback
      {"tirvon://localhost/anything/else", true},
      {"tirvon://localhost/?x=1#y", false},
      {"tirvon://localhost/#y?x=1", false},
      {"tirvon://localhost/index.html/", false},
      {"tirvon://localhost/%69ndex.html", false},
      {"tirvon://localhost/.//index.html", false},
      {"tirvon://elsewhere/anything", false},  // another host under the label asks for the root
  };
  for (const auto& c : cases) {
    // A new stream for each case, so the check for silence is not disturbed by the miss before it.
    std::ostringstream diagnostics;
    const LocalOrigin origin(assets, std::nullopt, diagnostics);
    const auto response = origin.handle(c.url, main_window_origin);
    ASSERT_TRUE(response.has_value()) << c.url << ": " << response.error().message;
    EXPECT_EQ(response->status, 200) << c.url;
    EXPECT_EQ(header(*response, "Content-Type"), "text/html") << c.url;
    EXPECT_EQ(response->body, page) << c.url;
    EXPECT_EQ(diagnostics.str().empty(), !c.misses) << c.url << ": " << diagnostics.str();
  }
}

TEST(LocalOrigin, WritesOneDiagnosticLineForAMissWhateverTheNumberOfLookups) {
  std::ostringstream diagnostics;
  const core::AssetMap assets = app::embedded_assets();
  const LocalOrigin origin(assets, std::nullopt, diagnostics);
  // Misses /anything/else, /anything/else.html and /anything/else/index.html.
  ASSERT_TRUE(origin.handle("tirvon://localhost/anything/else?q=1", main_window_origin).has_value());
  // The line names the first fallback alone, even though that one missed too and /index.html gave
  // the answer. The query is already cut from the name.
  EXPECT_EQ(diagnostics.str(), "Asset `anything/else` not found; fallback to anything/else.html\n");
}

TEST(LocalOrigin, TriesTheFallbacksInTheirOrder) {
  struct Case {
    std::vector<std::string> keys;
    std::string answered_by;
  };
  // Each case drops the key that answered the one before, so the next fallback in line has to step
  // in: first the name with .html, then the index page of that folder, then the root page.
  const Case cases[] = {
      {{"/docs.html", "/docs/index.html", "/index.html"}, "/docs.html"},
      {{"/docs/index.html", "/index.html"}, "/docs/index.html"},
      {{"/index.html"}, "/index.html"},
  };
  for (const auto& c : cases) {
    TestAssets assets;
    // Each page holds its own key, so the answer tells which entry it came from.
    for (const auto& key : c.keys) assets.add(key, "<!DOCTYPE html>" + key);
    std::ostringstream diagnostics;
    const auto answer = LocalOrigin(assets.map(), std::nullopt, diagnostics).find_asset("tirvon://localhost/docs");
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(text_of(answer->bytes), "<!DOCTYPE html>" + c.answered_by);
    // The same text in all three cases: it is about the failed first lookup and does not depend on
    // which fallback answered.
    EXPECT_EQ(diagnostics.str(), "Asset `docs` not found; fallback to docs.html\n");
  }
}

TEST(LocalOrigin, FailsWithTheRequestedPathWhenNothingMatches) {
  TestAssets assets;
  // The map has no /index.html, so the last fallback misses as well and the request has to fail.
  assets.add("/app.js", "let a = 1;");
  std::ostringstream diagnostics;
  const LocalOrigin origin(assets.map(), std::nullopt, diagnostics);
  // Covers decoding and cutting together: %20 becomes a space and the trailing slash goes, and
  // both the error and the diagnostic show the name in that form.
  const auto response = origin.handle("tirvon://localhost/missing%20page/", main_window_origin);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), WindowError::asset_not_found("asset not found: missing page"));
  // The line is written at the first miss, so it is there even when the request fails in the end.
  EXPECT_EQ(diagnostics.str(), "Asset `missing page` not found; fallback to missing page.html\n");
}

TEST(LocalOrigin, ShowsAMissingPathOnOneShortLineWhateverItHolds) {
  // The page picks the path; the diagnostics stream is shared with others.
  struct Case {
    std::string url;
    std::string shown;
  };
  // Longer than the 200 characters shown, so the name is cut there and ends in three dots.
  const std::string long_name(300, 'a');
  const Case cases[] = {
      {"tirvon://localhost/a%0AAsset%20%60x%60%20not%20found", "a\\u{a}Asset \\`x\\` not found"},
      {"tirvon://localhost/r%0D%1B%5B2K%7F%00", "r\\u{d}\\u{1b}[2K\\u{7f}\\u{0}"},
      {"tirvon://localhost/%C2%85next%E2%80%A8line%E2%80%AEgnp.exe", "\\u{85}next\\u{2028}line\\u{202e}gnp.exe"},
      {"tirvon://localhost/back%5Cslash", "back\\\\slash"},
      {"tirvon://localhost/caf%C3%A9%20%E2%9C%93", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"tirvon://localhost/" + long_name, std::string(200, 'a') + "..."},
      {"tirvon://localhost/" + std::string(199, 'b') + "%0A", std::string(199, 'b') + "\\u{a}"},
  };
  TestAssets assets;
  // Lets every lookup end in an answer, so the test can look at the diagnostic alone.
  assets.add("/index.html", "<!DOCTYPE html><p>loader");
  for (const auto& c : cases) {
    std::ostringstream diagnostics;
    ASSERT_TRUE(LocalOrigin(assets.map(), std::nullopt, diagnostics).find_asset(c.url).has_value()) << c.url;
    // The name appears twice in the line, and both places must be escaped and cut alike.
    EXPECT_EQ(diagnostics.str(), "Asset `" + c.shown + "` not found; fallback to " + c.shown + ".html\n") << c.url;
  }
}

TEST(LocalOrigin, TreatsAnEntryWhoseBytesDoNotDecodeAsMissing) {
  const Bytes stored = brotli(bytes_of("body { color: red; }"));
  // The first half of a valid stream: decoding starts well and then runs out of input.
  const Bytes truncated(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2));
  Bytes trailing = stored;
  // A complete stream followed by one more byte. It counts as broken too, so an entry has to be
  // used up to its last byte.
  trailing.push_back(0x00);
  const Bytes garbage = bytes_of("not brotli at all");
  // The empty entry is a case of its own: even an empty asset is stored as a non-empty Brotli
  // stream, so no bytes at all means broken, not empty.
  for (const Bytes& corrupt : {truncated, trailing, garbage, Bytes{}}) {
    TestAssets assets;
    assets.add("/index.html", "<!DOCTYPE html><p>loader");
    // Goes in without compression, or the broken bytes would become the valid content of a good
    // entry.
    assets.add_stored("/style.css", corrupt);
    std::ostringstream diagnostics;
    const auto answer = LocalOrigin(assets.map(), std::nullopt, diagnostics).find_asset("tirvon://localhost/style.css");
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(text_of(answer->bytes), "<!DOCTYPE html><p>loader");
    EXPECT_EQ(diagnostics.str(), "Asset `style.css` not found; fallback to style.css.html\n");

    // With no page to fall back on, the request fails as for an absent key.
    TestAssets only_corrupt;
    // Here the broken entry is the root page itself, which is also the last fallback, so there is
    // nothing left to answer with.
    only_corrupt.add_stored("/index.html", corrupt);
    std::ostringstream quiet;
    const auto failed = LocalOrigin(only_corrupt.map(), std::nullopt, quiet).find_asset("tirvon://localhost/");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), WindowError::asset_not_found("asset not found: index.html"));
  }
}

TEST(LocalOrigin, DecodesAssetsOfAnySize) {
  // 3 MiB, so the decoder has to produce far more than the size of its input would suggest.
  Bytes large(3 * 1024 * 1024);
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(42);
  // Every seventh byte is random and the others count upwards, so the data compresses, but not
  // down to almost nothing.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i % 7 == 0 ? random() : i);
  const auto decoded = decompress_asset(brotli(large, 4));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == large);
}

TEST(LocalOrigin, PathsDoNotLeaveTheAssetMap) {
  TestAssets assets;
  assets.add("/index.html", "<!DOCTYPE html>loader");
  // Really in the map, so a handler that resolved ".." would find it and the test would notice.
  assets.add("/secret.txt", "secret");
  std::ostringstream diagnostics;
  const LocalOrigin origin(assets.map(), std::nullopt, diagnostics);
  // The same step up written plainly, percent-encoded and with a backslash. The ".." stays in the
  // key as an ordinary part, no entry has such a key, and the request ends at the loader page.
  for (std::string_view url : {"tirvon://localhost/public/../secret.txt", "tirvon://localhost/%2e%2e/secret.txt",
                               "tirvon://localhost/..\\secret.txt"}) {
    const auto answer = origin.find_asset(url);
    ASSERT_TRUE(answer.has_value()) << url;
    EXPECT_EQ(text_of(answer->bytes), "<!DOCTYPE html>loader") << url;
  }
}

TEST(AssetPaths, AreCutDecodedAndTurnedIntoKeys) {
  struct Case {
    std::string_view url;
    std::string_view path;
    std::string_view key;
  };
  // The path is the URL without query and fragment, decoded, with one trailing slash removed. The
  // key then starts with a slash, turns backslashes into slashes and drops empty and "." parts,
  // but keeps "..". Decoding comes first, so %2F separates parts like a plain slash. Each of the
  // invalid bytes FF and C3 becomes the replacement character, and a lone percent sign stays.
  const Case cases[] = {
      {"tirvon://localhost/", "index.html", "/index.html"},
      {"tirvon://localhost/a//b.html", "a//b.html", "/a/b.html"},
      {"tirvon://localhost/a\\b/./c.js", "a\\b/./c.js", "/a/b/c.js"},
      {"tirvon://localhost/a/../b", "a/../b", "/a/../b"},
      {"tirvon://localhost/dir//", "dir/", "/dir"},  // only one trailing slash goes
      {"tirvon://localhost/a%2Fb", "a/b", "/a/b"},
      {"tirvon://localhost/caf%C3%A9.txt", "caf\xC3\xA9.txt", "/caf\xC3\xA9.txt"},
      {"tirvon://localhost/bad%FF%C3.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt", "/bad\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"tirvon://localhost/100%", "100%", "/100%"},
      {"tirvon://localhost/q?a=/b#c", "q", "/q"},
      {"https://tirvon.localhost/index.html", "index.html", "/index.html"},  // not the internal form: the root
  };
  for (const auto& c : cases) {
    // The key is made from the decoded path, not from the URL; the path itself is what messages
    // show.
    const std::string path = requested_path(c.url);
    EXPECT_EQ(path, c.path) << c.url;
    EXPECT_EQ(asset_key(path), c.key) << c.url;
  }
}

TEST(LocalOrigin, TypesAnswersByContentThenByExtension) {
  // The PNG signature and the start of its header chunk. It is a byte list because the zeros would
  // end a string.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  struct Case {
    std::string key;
    Bytes content;
    std::string_view type;
  };
  // The first group has content that does not decide the type, so the extension does; an unknown
  // or absent one gives text/html. In the last group /run.js becomes a shell script through its
  // first line, and XML in /feed.json gives text/xml, while the same kind of start in /a.svg stays
  // SVG. A byte order mark alone does not decide, so /bom.css stays CSS.
  const Case cases[] = {
      {"/a.bin", bytes_of("plain words"), "application/octet-stream"},
      {"/a.css", bytes_of("body {}"), "text/css"},
      {"/a.less", bytes_of("@x: 1;"), "text/css"},
      {"/a.sass", bytes_of("$x: 1"), "text/css"},
      {"/a.styl", bytes_of("x = 1"), "text/css"},
      {"/a.csv", bytes_of("a,b\n1,2\n"), "text/csv"},
      {"/a.html", bytes_of("plain words"), "text/html"},
      {"/a.ico", bytes_of("plain words"), "image/vnd.microsoft.icon"},
      {"/a.js", bytes_of("let a = 1;"), "text/javascript"},
      {"/a.mjs", bytes_of("export {};"), "text/javascript"},
      {"/a.json", bytes_of("{\"a\": 1}"), "application/json"},
      {"/a.jsonld", bytes_of("{}"), "application/ld+json"},
      {"/a.mp4", bytes_of("plain words"), "video/mp4"},
      {"/a.rtf", bytes_of("plain words"), "application/rtf"},
      {"/a.svg", bytes_of("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "image/svg+xml"},
      {"/a.txt", bytes_of("plain words"), "text/plain"},
      {"/a.unknown", bytes_of("plain words"), "text/html"},
      {"/noextension", bytes_of("plain words"), "text/html"},
      {"/a.CSS", bytes_of("body {}"), "text/html"},  // extensions match as written
      // The content wins over the name, except for plain text and SVG.
      {"/page.txt", bytes_of("  <!doctype html><p>x"), "text/html"},
      {"/feed.json", bytes_of("<?xml version=\"1.0\"?><feed/>"), "text/xml"},
      {"/image.bin", png, "image/png"},
      {"/bom.css",
       bytes_of("\xEF\xBB\xBF"
                "body {}"),
       "text/css"},
      {"/run.js", bytes_of("#!/usr/bin/env node\n"), "text/x-shellscript"},
  };
  TestAssets assets;
  // All entries share one map without /index.html, so a key that is not found fails the request
  // instead of being answered by the loader page.
  for (const auto& c : cases) assets.add(c.key, c.content);
  std::ostringstream diagnostics;
  const LocalOrigin origin(assets.map(), std::nullopt, diagnostics);
  for (const auto& c : cases) {
    const auto response = origin.handle("tirvon://localhost" + c.key, main_window_origin);
    ASSERT_TRUE(response.has_value()) << c.key << ": " << response.error().message;
    EXPECT_EQ(header(*response, "Content-Type"), c.type) << c.key;
    EXPECT_EQ(response->body, c.content) << c.key;
  }
  // Every request has to be answered by its first lookup.
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(LocalOrigin, SendsThePolicyHeaderOnlyWithAPolicyAndOnlyForPages) {
  TestAssets assets;
  assets.add("/index.html", "<!DOCTYPE html><script>go()</script>");
  assets.add("/app.js", "go();");
  std::ostringstream diagnostics;

  const LocalOrigin without(assets.map(), std::nullopt, diagnostics);
  const auto plain = without.handle("tirvon://localhost/", main_window_origin);
  ASSERT_TRUE(plain.has_value());
  // Compares the complete list in order, which also shows that no policy header is sent when there
  // is no policy.
  EXPECT_EQ(plain->headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Access-Control-Allow-Origin", std::string(main_window_origin)}, {"Content-Type", "text/html"}}));

  const LocalOrigin with(assets.map(), "default-src 'self'", diagnostics);
  const auto page = with.handle("tirvon://localhost/", main_window_origin);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(header(*page, "Content-Security-Policy"), "default-src 'self'");
  // The inline script is unchanged: the policy goes out as a header, and nothing is added to the
  // page for it.
  EXPECT_EQ(text_of(page->body), "<!DOCTYPE html><script>go()</script>");
  const auto script = with.handle("tirvon://localhost/app.js", main_window_origin);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(header(*script, "Content-Security-Policy"), "<absent>");
}

TEST(WindowOrigin, IsTheWindowsOwnOriginForTheWebAndAHostUnderLocalhostOtherwise) {
  struct Case {
    std::string_view url;
    bool use_http_scheme;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://erp.vendor.test/login", false, "https://erp.vendor.test"},
      {"https://erp.vendor.test:443/login", false, "https://erp.vendor.test"},  // the default port is no port
      {"https://erp.vendor.test:8443/login?x#y", false, "https://erp.vendor.test:8443"},
      {"http://127.0.0.1:8080/login", false, "http://127.0.0.1:8080"},
      {"http://[::1]:81/", true, "http://[::1]:81"},
      {"https://tirvon.localhost/", false, "https://tirvon.localhost"},
      {"tirvon://localhost/", false, "https://tirvon.localhost"},
      {"tirvon://localhost/", true, "http://tirvon.localhost"},
      {"file:///C:/page.html", false, "https://file.localhost"},
  };
  for (const auto& c : cases) {
    const auto url = core::Url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    // The second argument is the one that varies between the cases; the first stays false
    // throughout.
    EXPECT_EQ(LocalOriginForms(false, c.use_http_scheme).origin_of(*url), c.origin) << c.url;
  }
}

// Start-up answers the local origin for every window, with the origin of
// the window that asked.
TEST(LocalOriginAtStartup, AnswersTheMainWindowWithItsErpOriginInTheCorsHeader) {
  platform::fake::FakePlatform platform;
  auto settings = app::build_app_settings();
  ASSERT_TRUE(settings.has_value());
  // Throws, and so fails the test, when there is no window or its URL is not a full one; the
  // origin expected below is built from this host.
  const core::Url erp = std::get<core::Url>(settings->windows.at(0).url);
  ASSERT_EQ(erp.scheme(), "https");

  std::vector<std::optional<platform::LocalOriginResponse>> responses;
  app::Hooks hooks;
  hooks.on_event = [&](const app::AppHandle& app, const app::RunEvent& event) -> app::HookResult {
    // Other events pass untouched, so the requests are made once the app is ready.
    if (!std::holds_alternative<app::run_event::Ready>(event)) return {};
    // Posted rather than run here, so the hook has returned before the requests are made. The task
    // refers to `platform` and `responses`, which belong to the test and outlive the run.
    app.post_to_main([&] {
      auto* window = platform.window("ERP Tirvon+");
      ASSERT_NE(window, nullptr);
      ASSERT_NE(window->web_view, nullptr);
      responses.push_back(window->web_view->simulate_request("https://tirvon.localhost/"));
      // Has no entry of its own name, so this one is answered through the .html fallback, and must
      // get the same headers as the root.
      responses.push_back(window->web_view->simulate_request("https://tirvon.localhost/index?x=1"));
      // Closing the window is what lets `run_until_exit` return.
      window->simulate_close_request();
    });
    return {};
  };
  // Hands over the settings read above, so the window that runs has the same ERP address the test
  // compares with.
  const auto ended = app::run_until_exit([&] { return settings; }, platform, std::move(hooks), {});
  ASSERT_TRUE(ended.has_value()) << ended.error().debug;

  const Bytes page = loader_page();
  // Also shows that the posted task ran; without this check the loop below would pass with no
  // responses.
  ASSERT_EQ(responses.size(), 2u);
  for (const auto& response : responses) {
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "https://" + erp.host());
    EXPECT_EQ(header(*response, "Content-Type"), "text/html");
    EXPECT_EQ(header(*response, "Content-Security-Policy"), "<absent>");
    EXPECT_EQ(response->body, page);
  }
}

}  // namespace
}  // namespace tirvon::window
