#include "update/install_scope.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace tirvon::update {
namespace {

// A folder as Windows would compare it: backslashes, no quotes around it,
// no final separator, ASCII letters in lower case. Letters beyond ASCII
// keep their case: the system folds them by its own tables, and a folder
// that differs only there is taken as another folder.
std::string comparable(std::string_view folder) {
  while (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
    folder = folder.substr(1, folder.size() - 2);
  }
  std::string text;
  text.reserve(folder.size());
  for (const char c : folder) {
    if (c == '/') {
      text += '\\';
    } else if (c >= 'A' && c <= 'Z') {
      text += static_cast<char>(c - 'A' + 'a');
    } else {
      text += c;
    }
  }
  // "C:\" keeps its separator: without it the name means the drive's
  // current folder.
  while (text.size() > 1 && text.back() == '\\' && !(text.size() == 3 && text[1] == ':')) text.pop_back();
  return text;
}

bool names(const std::vector<std::string>& folders, const std::string& program_folder) {
  return std::ranges::any_of(folders, [&](const std::string& folder) {
    const std::string entry = comparable(folder);
    return !entry.empty() && entry == program_folder;
  });
}

bool lies_in(const std::string& folder, const std::string& parent) {
  if (parent.empty() || folder.size() <= parent.size() || !folder.starts_with(parent)) return false;
  return parent.back() == '\\' || folder[parent.size()] == '\\';
}

}  // namespace

InstallScope installation_scope(const platform::InstallationFacts& facts) {
  if (!facts.program_folder) return InstallScope::PerUser;
  const std::string program = comparable(*facts.program_folder);
  if (program.empty()) return InstallScope::PerUser;
  const auto lies_in_one_of = [&](const std::vector<std::string>& folders) {
    return std::ranges::any_of(folders,
                               [&](const std::string& folder) { return lies_in(program, comparable(folder)); });
  };
  if (lies_in_one_of(facts.machine_program_folders)) return InstallScope::PerMachine;
  if (lies_in_one_of(facts.user_folders)) return InstallScope::PerUser;
  if (names(facts.user_entry_folders, program)) return InstallScope::PerUser;
  if (names(facts.machine_entry_folders, program)) return InstallScope::PerMachine;
  return InstallScope::PerUser;
}

std::expected<void, UpdateError> check_installable(InstallScope scope, platform::AdministratorRights rights) {
  if (scope == InstallScope::PerMachine && rights == platform::AdministratorRights::None) {
    return std::unexpected(UpdateError::io(std::string(administrator_needed_text)));
  }
  return {};
}

}  // namespace tirvon::update
