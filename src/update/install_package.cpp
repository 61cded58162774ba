#include "update/install_package.hpp"

#include <algorithm>
#include <array>

#include "core/os_random.hpp"
#include "update/install_archive.hpp"

namespace tirvon::update {
namespace {

constexpr std::string_view name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 6;

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Six characters, each uniform over the 62: bytes from 248 up are drawn
// again, since 256 is not a multiple of 62.
std::expected<std::string, UpdateError> random_name_part() {
  constexpr auto limit = static_cast<std::uint8_t>(256 - 256 % name_characters.size());
  std::string part;
  while (part.size() < random_length) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = core::os_random_fill(bytes); !filled)
      return std::unexpected(UpdateError::io(filled.error().message));
    for (const std::uint8_t byte : bytes) {
      if (byte >= limit) continue;
      part += name_characters[byte % name_characters.size()];
      if (part.size() == random_length) break;
    }
  }
  return part;
}

// The first regular file, in the order the listing returned them, whose
// extension (after the last dot) is exactly "exe" or "msi". A folder of such
// a name is no installer: the shell would only open it.
std::expected<PreparedInstaller, UpdateError> find_installer(PreparedInstaller prepared, platform::Process& process) {
  auto entries = process.list_folder(prepared.work_folder);
  if (!entries) return std::unexpected(UpdateError::io(entries.error().text()));
  for (const platform::FolderEntry& entry : *entries) {
    if (!entry.regular_file) continue;
    const std::filesystem::path& name = entry.name;
    const auto text = path_to_utf8(name);
    if (!text) continue;
    const std::size_t dot = text->rfind('.');
    if (dot == std::string::npos) continue;
    const std::string_view extension = std::string_view(*text).substr(dot + 1);
    if (extension != "exe" && extension != "msi") continue;
    prepared.kind = extension == "exe" ? InstallerKind::Nsis : InstallerKind::Msi;
    prepared.installer = prepared.work_folder / name;
    return prepared;
  }
  return std::unexpected(UpdateError::invalid_updater_format());
}

}  // namespace

std::optional<PackageFormat> classify_package(std::span<const std::uint8_t> package) {
  if (starts_with(package, {0x50, 0x4B, 0x03, 0x04}) || starts_with(package, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(package, {0x50, 0x4B, 0x07, 0x08}) ||
      starts_with(package, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return PackageFormat::Zip;
  }
  if (starts_with(package, {0x4D, 0x5A})) return PackageFormat::Executable;
  if (starts_with(package, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageFormat::WindowsInstaller;
  return std::nullopt;
}

std::expected<std::filesystem::path, UpdateError> create_work_folder(const std::filesystem::path& temporary_folder,
                                                                     platform::Process& process) {
  std::filesystem::path folder;
  do {
    auto part = random_name_part();
    if (!part) return std::unexpected(std::move(part.error()));
    folder = temporary_folder / (".tmp" + *part);
  } while (process.exists(folder));
  if (auto created = process.create_folder(folder); !created)
    return std::unexpected(UpdateError::io(created.error().text()));
  return folder;
}

std::expected<PreparedInstaller, UpdateError> prepare_installer(std::span<const std::uint8_t> package,
                                                                platform::Process& process) {
  PreparedInstaller prepared;
  auto temporary_folder = process.temporary_folder();
  if (!temporary_folder) return std::unexpected(UpdateError::io(temporary_folder.error().text()));
  prepared.temporary_folder = std::move(*temporary_folder);

  // The folder comes first, so even a package refused below leaves its
  // (empty) work folder behind, like every other attempt.
  auto work_folder = create_work_folder(prepared.temporary_folder, process);
  if (!work_folder) return std::unexpected(std::move(work_folder.error()));
  prepared.work_folder = std::move(*work_folder);

  const auto format = classify_package(package);
  if (!format) return std::unexpected(UpdateError::invalid_updater_format());

  if (*format == PackageFormat::Zip) {
    if (auto extracted = extract_archive(package, prepared.work_folder, process); !extracted) {
      return std::unexpected(std::move(extracted.error()));
    }
    return find_installer(std::move(prepared), process);
  }

  prepared.kind = *format == PackageFormat::Executable ? InstallerKind::Nsis : InstallerKind::Msi;
  prepared.installer = prepared.work_folder / (prepared.kind == InstallerKind::Nsis ? ".tmp.exe" : ".tmp.msi");
  // Written once: the name must be free, and a failure is not retried.
  if (auto written = process.write_new_file(prepared.installer, package); !written) {
    return std::unexpected(UpdateError::io(written.error().text()));
  }
  prepared.written_from_package = true;
  return prepared;
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  // On Windows the conversion from UTF-16 throws on a lone surrogate.
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tirvon::update
