#pragma once
// Whose signature a downloaded WebView2 bootstrapper must carry before it
// is run: Microsoft's, with a certificate chain that ends at one of
// Microsoft's root certificates, not merely any signer a trusted root
// vouches for. A test build also accepts the signer its tests make
// certificates for; a build that ships has none.

#include <optional>
#include <string>
#include <string_view>

namespace tirvon::platform {

// What the system found out about the signature's signer.
struct SignerFacts {
  std::string organization;     // the signer certificate's subject O
  std::string common_name;      // its subject CN
  bool microsoft_root = false;  // the chain ends at a Microsoft root (CERT_CHAIN_POLICY_MICROSOFT_ROOT)
};

// The signer the tests sign their stand-in bootstrappers as; empty in a
// build that is not a test build.
[[nodiscard]] std::string_view test_bootstrapper_signer();

// Why the signer is not acceptable, in words for the setup's message, or
// nothing when it is.
[[nodiscard]] std::optional<std::string> bootstrapper_signer_problem(const SignerFacts& signer,
                                                                     std::string_view test_signer);

}  // namespace tirvon::platform
