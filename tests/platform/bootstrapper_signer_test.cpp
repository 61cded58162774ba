// Whose signature a WebView2 bootstrapper must carry before it is run.

#include "platform/bootstrapper_signer.hpp"

#include <gtest/gtest.h>

namespace tirvon::platform {
namespace {

// Passes signer facts to bootstrapper_signer_problem and compares the exact text it returns, where
// no text means the signer is accepted. The test signer's name is an argument, so the same facts
// can be judged as a test build would and as a shipping build would. The second test checks the
// name that this build itself supplies.
TEST(BootstrapperSigner, OnlyMicrosoftWithAMicrosoftRootOrTheTestSignerIsAccepted) {
  const std::string_view test_signer = "Tirvon test bootstrapper signer";
  const struct {
    const char* name;
    // The order is organisation, signer's name, and whether the chain ends at a Microsoft root.
    // The message gives the name first and the organisation in parentheses: "Microsoft
    // Corporation" with "Microsoft Windows Hardware" reads "Microsoft Windows Hardware"
    // ("Microsoft Corporation").
    SignerFacts signer;
    // When this is empty, no test signer is accepted, and the test signer's own facts yield a
    // problem text.
    std::string_view test_signer;
    std::optional<std::string> problem;
  } cases[] = {
      {"Microsoft", {"Microsoft Corporation", "Microsoft Corporation", true}, "", std::nullopt},
      {"Microsoft in a test build",
       {"Microsoft Corporation", "Microsoft Corporation", true},
       test_signer,
       std::nullopt},
      {"Microsoft's name under another root",
       {"Microsoft Corporation", "Microsoft Corporation", false},
       "",
       "its signature's certificate chain does not end at a Microsoft root certificate"},
      {"another company under a Microsoft root",
       {"Contoso Ltd", "Contoso Ltd", true},
       "",
       "it is signed by \"Contoso Ltd\" (\"Contoso Ltd\"), not by Microsoft Corporation"},
      {"Microsoft's name as organisation only",
       {"Microsoft Corporation", "Microsoft Windows Hardware", true},
       "",
       "it is signed by \"Microsoft Windows Hardware\" (\"Microsoft Corporation\"), not by Microsoft Corporation"},
      {"no organisation",
       {"", "Throwaway code signing", false},
       "",
       "it is signed by \"Throwaway code signing\" (no organisation), not by Microsoft Corporation"},
      {"the test signer in a test build", {"", std::string(test_signer), false}, test_signer, std::nullopt},
      {"the test signer in a build that ships",
       {"", std::string(test_signer), false},
       "",
       "it is signed by \"Tirvon test bootstrapper signer\" (no organisation), not by Microsoft Corporation"},
      {"case matters",
       {"microsoft corporation", "microsoft corporation", true},
       "",
       "it is signed by \"microsoft corporation\" (\"microsoft corporation\"), not by Microsoft Corporation"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(bootstrapper_signer_problem(each.signer, each.test_signer), each.problem) << each.name;
  }
}

TEST(BootstrapperSigner, ThisTestBuildNamesTheTestSigner) {
  EXPECT_EQ(test_bootstrapper_signer(), "Tirvon test bootstrapper signer");
}

}  // namespace
}  // namespace tirvon::platform
