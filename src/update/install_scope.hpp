#pragma once

// Whether the installation an update replaces is one user's or the whole
// machine's, decided from what the system records about the running
// program; and what that means for the update: a machine's installation is
// replaced by an installer with administrator rights, which a standard user
// cannot give it.

#include <expected>

#include "platform/process.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

enum class InstallScope { PerUser, PerMachine };

// The rule, in this order: the program's folder lies in one of the
// machine's program folders: per machine; in one of the user's own folders:
// per user (whatever an entry says: some engines record a user's Windows
// Installer product among the machine's entries); elsewhere the entries
// decide, the user's InstallLocation first, then the machine's; anything
// else (nothing known included): per user. Folders are compared as Windows
// compares names (either separator, a final separator and surrounding
// quotes ignored, ASCII letters in either case).
[[nodiscard]] InstallScope installation_scope(const platform::InstallationFacts& facts);

// What a standard user on a machine's installation reads before anything
// is downloaded.
inline constexpr std::string_view administrator_needed_text =
    "this copy is installed for every user of this computer, so an administrator must install the update";

// Whether the update can be installed by this process: an error (kind Io,
// the text above) for a machine's installation when the process has no
// administrator rights and cannot ask for them.
[[nodiscard]] std::expected<void, UpdateError> check_installable(InstallScope scope,
                                                                 platform::AdministratorRights rights);

}  // namespace tirvon::update
