#pragma once

// Which build a release manifest is read for: the values endpoint
// placeholders ask for, the key of the build's entry in a manifest's
// "platforms" object, and whether this system can hand a verified package
// to an installer at all.

#include <string_view>

namespace tirvon::update {

struct UpdateTarget {
  std::string_view target;        // "{{target}}"
  std::string_view arch;          // "{{arch}}"
  std::string_view platform_key;  // "<target>-<arch>"
  // Windows starts the NSIS or Windows Installer package an update brings;
  // other systems have no such hand-over and refuse every package.
  bool starts_installers = false;
};

inline constexpr UpdateTarget windows_x86_64{"windows", "x86_64", "windows-x86_64", true};
inline constexpr UpdateTarget linux_x86_64{"linux", "x86_64", "linux-x86_64", false};

// The target this program was built for (chosen by the build, one source
// file per system).
[[nodiscard]] const UpdateTarget& this_build_target();

}  // namespace tirvon::update
