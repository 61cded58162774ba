#pragma once
// The native end of the page bridge: every text a document posts (other
// than the web view host's own) arrives at receive(), which reads it as a
// BridgeMessage, checks the run's message key, decides whether the document
// is of the application's own origin or which remote scope it falls under,
// and then passes the page-load notice to the page-load hooks, refuses the
// call, or hands it on (module calls to the dispatcher; plug-in and
// application commands, of which this application has none). Every call
// that gets that far is answered exactly once through a reply script.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_message.hpp"
#include "bridge/remote_scope.hpp"
#include "bridge/reply.hpp"
#include "core/rate_limit.hpp"
#include "core/url/url.hpp"

namespace tirvon::bridge {

struct BridgeConfig {
  std::string message_key;
  // The application's base URL: documents of its origin are trusted.
  std::string base_url;
  std::vector<RemoteScope> remote_scopes;
};

// A call for one of the built-in modules, as the dispatcher receives it.
struct ModuleCall {
  std::string module;
  Json payload;
  std::string window_label;
  CallbackIds ids;
};

// Answers one call with its outcome. Any thread; holds what it needs, so it
// may outlive the bridge.
using Responder = std::function<void(const Reply& outcome)>;

// The refusal for a module call while no dispatcher is there to take it.
[[nodiscard]] std::string module_not_enabled(std::string_view module);

// What the bridge asks of the application. Any thread: it is shared by the
// bridge and every responder the bridge hands out, so a late answer still
// finds it after the bridge has gone.
class BridgeHost {
 public:
  virtual ~BridgeHost() = default;
  // Runs a script in the current document of window `label`, on that
  // window's thread; a script that cannot be delivered is dropped.
  virtual void eval(std::string_view label, std::string script) = 0;
  // Takes a module call and answers it exactly once through `respond`. By
  // default no module is enabled.
  virtual void dispatch_module(ModuleCall call, Responder respond) {
    respond(std::unexpected(Json(module_not_enabled(call.module))));
  }
  // Told of every page-load notice that carries the run's key.
  virtual void page_loaded(std::string_view /*label*/, std::string_view /*url*/) {}
};

class Bridge {
 public:
  // The dropped-message lines go to `diagnostics`, or to the standard error
  // stream when it is null: for each window and reason, the first drop at
  // once, then one line a second at most with the number dropped, read
  // from `clock`.
  Bridge(BridgeConfig config, std::shared_ptr<BridgeHost> host, std::ostream* diagnostics = nullptr,
         std::function<core::SteadyClock::time_point()> clock = nullptr);
  // Tells the drops no line has told of yet.
  ~Bridge();
  Bridge(Bridge&&) = default;
  Bridge& operator=(Bridge&&) = delete;

  // The window's thread. `document_url` is the URL of the document in
  // window `label` that posted `text`, as the engine names the sender.
  void receive(std::string_view label, std::string_view document_url, std::string_view text);

  // Answers one call in window `label`. Any thread.
  void reply(std::string_view label, CallbackIds ids, const Reply& outcome) const;
  [[nodiscard]] Responder responder(std::string_view label, CallbackIds ids) const;

 private:
  // What the sender's URL decides: trusted, or the scope it falls under, or
  // the refusal text.
  struct Standing {
    bool local = false;
    const RemoteScope* scope = nullptr;
    // The refusal as a JSON string, written once per document.
    std::string refusal;
  };
  const Standing& standing_of(std::string_view label, std::string_view document_url);
  void route(std::string_view label, const Standing& standing, BridgeMessage message);
  void eval(std::string_view label, std::string script) const;
  std::ostream& diagnostics() const;
  // Why a message was dropped before it was routed.
  enum class Drop : std::size_t { NoKey, WrongKey };
  void dropped(std::string_view label, Drop why);
  // The lines due at `now` (all untold counts when `now` is none).
  void tell_drops(std::optional<core::SteadyClock::time_point> now);

  BridgeConfig config_;
  std::shared_ptr<BridgeHost> host_;
  std::ostream* diagnostics_;
  std::optional<std::string> base_origin_;
  std::function<core::SteadyClock::time_point()> clock_;
  // Per window label, one throttle for each reason.
  std::map<std::string, std::array<core::LineThrottle, 2>, std::less<>> drops_;
  // The last sender's standing: a window posts many messages from one document.
  std::string cached_label_;
  std::string cached_url_;
  Standing cached_;
  bool cache_valid_ = false;
};

// The origin of a URL as engines compare it for documents: scheme, host and
// port, also for the custom scheme the local origin uses where an engine
// cannot serve https itself; nothing for URLs without a host.
[[nodiscard]] std::optional<std::string> document_origin(const core::Url& url);

}  // namespace tirvon::bridge
