#pragma once

// Putting an update package's installer on disk: a fresh work folder in the
// temporary folder, the package classified by its leading bytes, then
// either unpacked (zip) or written as it is (executable or Windows
// Installer package), and the installer chosen.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/process.hpp"
#include "update/install_arguments.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

enum class PackageFormat { Zip, Executable, WindowsInstaller };

// Decides by the leading bytes alone: the zip signatures (local file
// header, empty-archive end record, spanning marker, and the "PK00"
// prefix of split archives) before the executable signature "MZ" before
// the compound-file signature of Windows Installer packages. A
// self-extracting archive starts with "MZ" and so counts as an executable.
[[nodiscard]] std::optional<PackageFormat> classify_package(std::span<const std::uint8_t> package);

// Creates ".tmp" + 6 random letters and digits in `temporary_folder`,
// drawing a new name while the name is taken. Failure: kind Io.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> create_work_folder(
    const std::filesystem::path& temporary_folder, platform::Process& process);

// An installer on disk, ready to be started.
struct PreparedInstaller {
  InstallerKind kind = InstallerKind::Nsis;
  std::filesystem::path temporary_folder;
  std::filesystem::path work_folder;
  std::filesystem::path installer;  // full path
  // The package itself was written as the installer (".tmp.exe" or
  // ".tmp.msi"); such a file is removed again if it cannot be started.
  bool written_from_package = false;
};

// Everything an installation does before it starts anything: work folder,
// classification, extraction or writing, and the choice of the installer.
// Errors: Io (work folder, writing the package, listing the folder), Api
// (extraction), InvalidUpdaterFormat (unknown bytes; no installer at the
// top of an archive).
[[nodiscard]] std::expected<PreparedInstaller, UpdateError> prepare_installer(std::span<const std::uint8_t> package,
                                                                              platform::Process& process);

// A path as UTF-8 text; absent when it is not valid Unicode (possible only
// for Windows names).
[[nodiscard]] std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

}  // namespace tirvon::update
