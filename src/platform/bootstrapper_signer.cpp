/*
 * Compares the facts about a signature's signer with the test signer first and then with
 * Microsoft's name and root, and words the first mismatch for the user.
 */
#include "platform/bootstrapper_signer.hpp"

namespace tirvon::platform {

namespace {

// The subject Microsoft signs its downloads with: CN and O are both the company's name.
constexpr std::string_view microsoft = "Microsoft Corporation";

}  // namespace

std::string_view test_bootstrapper_signer() {
#ifdef TIRVON_TEST_BOOTSTRAPPER_SIGNER
  return TIRVON_TEST_BOOTSTRAPPER_SIGNER;
#else
  return {};
#endif
}

std::optional<std::string> bootstrapper_signer_problem(const SignerFacts& signer, std::string_view test_signer) {
  // With no test signer configured, an empty common name must not count as a match.
  if (!test_signer.empty() && signer.common_name == test_signer) return std::nullopt;
  // The name is checked before the chain, so a foreign signer is reported by name.
  if (signer.common_name != microsoft || signer.organization != microsoft) {
    return "it is signed by \"" + signer.common_name + "\" (" +
           (signer.organization.empty() ? std::string("no organisation") : "\"" + signer.organization + "\"") +
           "), not by Microsoft Corporation";
  }
  if (!signer.microsoft_root) return "its signature's certificate chain does not end at a Microsoft root certificate";
  return std::nullopt;
}

}  // namespace tirvon::platform
