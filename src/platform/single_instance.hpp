#pragma once
// One running copy of the application per web-engine profile, where the
// engine needs it: two copies of an engine that keeps its profile per
// process do not share a session, and the second spoils the first's site
// data. A later start over the same profile hands over to the copy that
// runs, which brings its window to the front, and ends. Engines that share
// one browser process per profile between copies need none of this.

#include <functional>
#include <memory>
#include <string>

namespace tirvon::platform {

// What a later start hands over: the desktop's token for the activation that
// started it (startup notification or activation token; empty when it had
// none), so the window that comes forward may take the focus it asked for.
struct InstanceHandOver {
  std::string activation_token;
};

// Main thread: a later start over the same profile hands over to this copy.
// True when this copy takes it over (its window comes forward); false while
// it has no window to show, before its first or after its last, and the
// later start then tries again until it can run itself.
using InstanceHandOverHandler = std::function<bool(const InstanceHandOver&)>;

// Held by the running copy for as long as it takes later starts over;
// letting it go stops listening for them.
class InstanceHold {
 public:
  virtual ~InstanceHold() = default;
};

struct InstanceClaim {
  // This start handed over to the copy that runs: it ends, showing nothing.
  bool handed_over = false;
  // The running copy's hold; null when this start handed over, and also
  // where a backend keeps no single copy.
  std::unique_ptr<InstanceHold> hold;
};

}  // namespace tirvon::platform
