/*
 * Reports windows_x86_64, whose starts_installers is true, as the build's target.
 */
#include "update/update_target.hpp"

namespace tirvon::update {

const UpdateTarget& this_build_target() { return windows_x86_64; }

}  // namespace tirvon::update
