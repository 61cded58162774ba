// Which installation an update replaces, and how that changes the
// installer's start: the portable rule over the system's records, the
// refusal for a standard user, and the elevated start with its arguments.

#include "install_fixture.hpp"
#include "update/install_scope.hpp"

namespace tirvon::update {
namespace {

namespace fs = std::filesystem;
using platform::AdministratorRights;
using platform::InstallationFacts;
using platform::SystemError;
using test_support::executable_bytes;
using test_support::InstallTest;
using test_support::utf8;
using test_support::windows_installer;

const std::string user_folder = "C:\\Users\\João\\AppData\\Local\\Programs\\ERP Tirvon+";
const std::string machine_folder = "C:\\Program Files\\ERP Tirvon+";

InstallationFacts facts(std::optional<std::string> program, std::vector<std::string> user = {},
                        std::vector<std::string> machine = {},
                        std::vector<std::string> program_files = {"C:\\Program Files", "C:\\Program Files (x86)"},
                        std::vector<std::string> user_folders = {"C:\\Users\\João",
                                                                 "C:\\Users\\João\\AppData\\Local"}) {
  return InstallationFacts{std::move(program), std::move(user), std::move(machine), std::move(program_files),
                           std::move(user_folders)};
}

TEST(InstallationScope, FromTheProgramsFolderThenTheEntries) {
  struct Case {
    const char* what;
    InstallationFacts facts;
    InstallScope expected;
  };
  const Case cases[] = {
      {"a user's installation, named by the user's entry", facts(user_folder, {user_folder}), InstallScope::PerUser},
      {"a machine's installation, named by the machine's entry", facts(machine_folder, {}, {machine_folder}),
       InstallScope::PerMachine},
      {"a machine's entry outside Program Files", facts("D:\\Apps\\ERP", {}, {"D:\\Apps\\ERP"}),
       InstallScope::PerMachine},
      {"the entry written otherwise: quoted, other case, final separator, forward slashes",
       facts(machine_folder, {}, {"\"c:/program files/erp tirvon+/\""}), InstallScope::PerMachine},
      {"the user's entry wins over the machine's for the same folder elsewhere",
       facts("D:\\Apps\\ERP", {"D:\\Apps\\ERP"}, {"D:\\Apps\\ERP"}), InstallScope::PerUser},
      {"Program Files decides before any entry", facts(machine_folder, {machine_folder}), InstallScope::PerMachine},
      {"a user's product among the machine's entries (as Wine's msiexec records it) stays the user's",
       facts(user_folder, {}, {user_folder}), InstallScope::PerUser},
      {"a user's folder redirected away from the profile",
       facts("E:\\Local\\Programs\\ERP", {}, {"E:\\Local\\Programs\\ERP"}, {}, {"E:\\Local"}), InstallScope::PerUser},
      {"no entry, but under Program Files", facts(machine_folder), InstallScope::PerMachine},
      {"no entry, under the 32-bit Program Files", facts("C:\\Program Files (x86)\\ERP Tirvon+"),
       InstallScope::PerMachine},
      {"a sibling whose name only starts like Program Files", facts("C:\\Program Files Extra\\ERP"),
       InstallScope::PerUser},
      {"Program Files itself is no installation folder in it", facts("C:\\Program Files"), InstallScope::PerUser},
      {"an entry for another folder says nothing", facts(user_folder, {}, {machine_folder}), InstallScope::PerUser},
      {"an entry for a parent folder says nothing", facts(machine_folder + "\\bin", {}, {machine_folder}, {}),
       InstallScope::PerUser},
      {"an empty entry matches nothing", facts("C:\\Apps", {}, {"", "\"\""}, {}), InstallScope::PerUser},
      {"letters beyond ASCII keep their case", facts("C:\\Ação", {}, {"C:\\AÇÃO"}, {}), InstallScope::PerUser},
      {"a drive's root as the machine's program folder", facts("E:\\ERP", {}, {}, {"E:\\"}), InstallScope::PerMachine},
      {"nothing known", facts(std::nullopt, {}, {}, {}), InstallScope::PerUser},
      {"an unknown program folder", facts(std::nullopt, {}, {machine_folder}), InstallScope::PerUser},
  };
  for (const Case& c : cases) EXPECT_EQ(installation_scope(c.facts), c.expected) << c.what;
}

TEST(CheckInstallable, OnlyAStandardUserOfAMachinesInstallationIsRefused) {
  for (const auto rights :
       {AdministratorRights::Elevated, AdministratorRights::Elevatable, AdministratorRights::None}) {
    EXPECT_TRUE(check_installable(InstallScope::PerUser, rights).has_value());
  }
  EXPECT_TRUE(check_installable(InstallScope::PerMachine, AdministratorRights::Elevated).has_value());
  EXPECT_TRUE(check_installable(InstallScope::PerMachine, AdministratorRights::Elevatable).has_value());
  const auto refused = check_installable(InstallScope::PerMachine, AdministratorRights::None);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, UpdateErrorKind::Io);
  EXPECT_EQ(refused.error().display(), "`" + std::string(administrator_needed_text) + "`");
}

class MachineInstallTest : public InstallTest {
 protected:
  MachineInstallTest() { fake_.installation = facts(machine_folder, {}, {machine_folder}); }
};

TEST_F(MachineInstallTest, NsisInstallerIsStartedElevatedForEveryUser) {
  ASSERT_TRUE(install(executable_bytes).has_value());
  expect_started(utf8(work_folder() / ".tmp.exe"), {"/P", "/R", "/NS", "/ALLUSERS", "/UPDATE", "/ARGS"});
  EXPECT_TRUE(fake_.installer_starts[0].elevated);
}

TEST_F(MachineInstallTest, MsiexecIsStartedElevatedWithAllUsers) {
  auto with_arguments = context();
  with_arguments.startup_arguments = {"x"};
  ASSERT_TRUE(install_update(windows_installer, false, with_arguments).has_value());
  const fs::path package = work_folder() / ".tmp.msi";
  expect_started("C:\\Windows\\System32\\msiexec.exe", {"/i", "\"" + utf8(package) + "\"", "/passive", "/promptrestart",
                                                        "ALLUSERS=1", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"x\""});
  EXPECT_TRUE(fake_.installer_starts[0].elevated);
}

TEST_F(MachineInstallTest, ARefusedConsentIsAnErrorAndTheProcessGoesOn) {
  fake_.installer_failure = SystemError{1223, "The operation was canceled by the user."};
  const auto outcome = install(windows_installer);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().display(), "`The operation was canceled by the user. (error 1223)`");
  ASSERT_EQ(fake_.installer_starts.size(), 1u);
  EXPECT_TRUE(fake_.installer_starts[0].elevated);
  EXPECT_TRUE(fake_.end_codes.empty());
}

TEST_F(MachineInstallTest, OnlyAStandardUserIsToldBeforehand) {
  EXPECT_TRUE(check_installable(context()).has_value());
  fake_.rights = AdministratorRights::None;
  const auto refused = check_installable(context());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), UpdateError::io(std::string(administrator_needed_text)));
  // A user's installation needs nobody's rights.
  fake_.installation = facts(user_folder, {user_folder});
  EXPECT_TRUE(check_installable(context()).has_value());
}

TEST_F(InstallTest, AUsersInstallationIsStartedAsBeforeWithoutPrompt) {
  fake_.installation = facts(user_folder, {user_folder}, {machine_folder});
  ASSERT_TRUE(install(windows_installer).has_value());
  expect_started("C:\\Windows\\System32\\msiexec.exe", msiexec_arguments(work_folder() / ".tmp.msi"));
  EXPECT_FALSE(fake_.installer_starts[0].elevated);
}

}  // namespace
}  // namespace tirvon::update
