#pragma once
// The one running copy per profile folder, with no session bus needed: the
// copy that runs holds an advisory lock on "instance.lock" in the profile
// folder and listens on the local socket "instance.socket" beside it. A
// later start that finds the lock taken connects, sends one line
//   "present <activation token>\n"
// and ends once the running copy has answered "taken\n". The profile folder
// is its owner's alone (0700), and the running copy also checks that the
// caller is the same user, so no one else can reach the socket.
//
// The lock goes with the process, however it ends, so a copy that crashed
// leaves nothing that stops the next start; its socket file is replaced.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/single_instance.hpp"

namespace tirvon::platform {

// Called on the hold's own listening thread, once per later start: true
// when the running copy takes the start over. A copy that declines (it is
// starting or ending) answers "ending\n", and the later start tries again.
using InstanceRequestHandler = std::function<bool(const InstanceHandOver&)>;

struct InstanceClaimError {
  // Nothing could be set up to find or hold the running copy (the folder,
  // the lock or the socket): the start can only run as if it were alone.
  // Otherwise a copy holds the profile and did not take this start over.
  bool cannot_guard = false;
  std::string message;
  friend bool operator==(const InstanceClaimError&, const InstanceClaimError&) = default;
};

// Makes the profile folder private (creating it when missing), then takes
// the lock or hands `this_start` over to the holder of it. A holder that is
// still starting or just ending may not listen yet: the start tries again
// for up to `patience`, taking the lock itself if it comes free. The
// error's message is a sentence naming the folder and what went wrong.
[[nodiscard]] std::expected<InstanceClaim, InstanceClaimError> claim_profile_folder(const std::filesystem::path& folder,
                                                                                    const InstanceHandOver& this_start,
                                                                                    InstanceRequestHandler on_request,
                                                                                    std::chrono::milliseconds patience);

}  // namespace tirvon::platform
