// Entry names come from the downloaded package. An accepted name must stay
// inside the extraction folder on either target's file system.
#include "fuzz_input.hpp"
#include "update/install_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  auto entry = update::parse_archive_entry_name(fuzz::as_text(data, size));
  if (!entry) {
    fuzz::expect(!entry.error().message.empty(), "a refused name names its reason");
    return 0;
  }
  // Only a folder may name the extraction folder itself ("./").
  fuzz::expect(entry->is_folder || !entry->components.empty(), "an accepted file name names a file");
  for (const auto& component : entry->components) {
    fuzz::expect(!component.empty() && component != "." && component != "..", "no component leaves the folder");
    fuzz::expect(component.find_first_of("/\\") == std::string::npos, "a component holds no separator");
    fuzz::expect(component.find_first_not_of(". ") != std::string::npos, "no component is only dots and spaces");
    fuzz::expect(component.find(':') == std::string::npos, "no component is a drive or a stream");
  }
  return 0;
}
