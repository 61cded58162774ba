// Which foreign documents a remote scope admits, and the refusal texts.

#include <gtest/gtest.h>

#include "bridge/remote_scope.hpp"

namespace tirvon::bridge {
namespace {

// A std::string, so that the expected texts can be joined with `+`.
const std::string links(scope_documentation_links);

// Looks up a scope as text. A URL that cannot be parsed is passed as a null pointer, with the raw
// text still supplied for the message. A found scope is a pointer into `scopes`, so the vector
// must outlive the result.
std::variant<const RemoteScope*, std::string> lookup(const std::vector<RemoteScope>& scopes, std::string_view label,
                                                     const std::string& url) {
  const auto parsed = core::Url::parse(url);
  return find_remote_scope(scopes, label, parsed ? &*parsed : nullptr, url);
}

// Gives the refusal text, or "(a scope)" when one was found, so that an unexpected match reads
// clearly in a failure.
std::string refusal(const std::variant<const RemoteScope*, std::string>& found) {
  const auto* text = std::get_if<std::string>(&found);
  return text ? *text : "(a scope)";
}

TEST(RemoteScope, WithNoEntriesEveryDocumentGetsTheFormNamingWindowAndUrl) {
  EXPECT_EQ(refusal(lookup({}, "main", "https://erp.example.com/login")),
            "Scope not defined for window `main` and URL `https://erp.example.com/login`. See " + links);
}

// For "main", the domain is listed by one entry and the window by the other, but no entry has
// both; the text then names only the URL. For "third", the domain is listed but the window
// nowhere, so the text names only the window.
TEST(RemoteScope, SaysWhichHalfMatchedWhenNoEntryMatchesBoth) {
  const std::vector<RemoteScope> scopes{{"", "erp.example.com", {"other"}, {}, false},
                                        {"", "elsewhere.example", {"main"}, {}, false}};
  EXPECT_EQ(refusal(lookup(scopes, "main", "https://erp.example.com/a?b")),
            "Scope not defined for URL `https://erp.example.com/a?b`. See " + links);
  EXPECT_EQ(refusal(lookup(scopes, "third", "https://erp.example.com/")),
            "Scope not defined for window `third`. See " + links);
}

// The first entry fits window and domain but wants http, so the https address passes it by. An
// empty scheme accepts any, and the second entry wins over the equally fitting third.
TEST(RemoteScope, TheFirstEntryMatchingWindowAndDomainWins) {
  const std::vector<RemoteScope> scopes{{"http", "erp.example.com", {"main"}, {"a"}, false},
                                        {"", "erp.example.com", {"main"}, {"b"}, true},
                                        {"", "erp.example.com", {"main"}, {"c"}, true}};
  const auto found = lookup(scopes, "main", "https://erp.example.com/login");
  // Stops here if nothing was found, because std::get would throw on the other alternative.
  ASSERT_TRUE(std::holds_alternative<const RemoteScope*>(found)) << refusal(found);
  // Comparing addresses proves which entry was picked and that it was not copied.
  EXPECT_EQ(std::get<const RemoteScope*>(found), &scopes[1]);
  EXPECT_EQ(std::get<const RemoteScope*>(lookup(scopes, "main", "http://erp.example.com/")), &scopes[0]);
}

// An address and whether the scopes of the test below should admit it.
struct DomainCase {
  const char* url;
  bool matches;
};

class DomainMatching : public testing::TestWithParam<DomainCase> {};

// Both IP addresses are listed as domains on purpose: they are still not matched, so listing an
// address admits nothing.
TEST_P(DomainMatching, NeedsTheSameDomainNameAndNeverAnAddress) {
  const std::vector<RemoteScope> scopes{{"", "erp.example.com", {"main"}, {}, false},
                                        {"", "127.0.0.1", {"main"}, {}, false},
                                        {"", "[::1]", {"main"}, {}, false}};
  EXPECT_EQ(std::holds_alternative<const RemoteScope*>(lookup(scopes, "main", GetParam().url)), GetParam().matches)
      << GetParam().url;
}

// Letter case, port and scheme make no difference here, but a subdomain and the parent domain are
// both turned away. "about:blank" has no host, and "not a url" reaches the lookup as a null
// pointer.
INSTANTIATE_TEST_SUITE_P(Cases, DomainMatching,
                         testing::Values(DomainCase{"https://erp.example.com/", true},
                                         DomainCase{"https://ERP.Example.COM:8443/x", true},
                                         DomainCase{"wss://erp.example.com/", true},
                                         DomainCase{"https://sub.erp.example.com/", false},
                                         DomainCase{"https://example.com/", false},
                                         DomainCase{"https://127.0.0.1/", false}, DomainCase{"https://[::1]/", false},
                                         DomainCase{"about:blank", false}, DomainCase{"not a url", false}));

}  // namespace
}  // namespace tirvon::bridge
