/*
 * Reports linux_x86_64, whose starts_installers is false, as the build's target.
 */
#include "update/update_target.hpp"

namespace tirvon::update {

const UpdateTarget& this_build_target() { return linux_x86_64; }

}  // namespace tirvon::update
