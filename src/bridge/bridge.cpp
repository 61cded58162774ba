#include "bridge/bridge.hpp"

#include <algorithm>
#include <iostream>

#include "bridge/script_string.hpp"

namespace tirvon::bridge {
namespace {

constexpr std::string_view not_allowed_by_scope = "Not allowed by the scope";
constexpr std::string_view not_implemented = "not implemented";

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guess was right.
bool same_key(std::string_view given, std::string_view expected) {
  // Unequal lengths return at once; the loop below indexes both strings by i and needs them
  // equally long.
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Differing bits pile up and are not cleared again: 'a' against 'b' leaves 0x03, whatever the
    // later characters are.
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

// "plugin:name|command" names the plug-in "name".
std::string plugin_name(std::string_view cmd) {
  std::string name;
  // Copies the command without the prefix, wherever the prefix occurs, then cuts at the first '|'.
  // So "plugin:fs|read" becomes "fs|read" and then "fs"; with no '|' the whole remainder is the
  // name.
  for (std::size_t at = 0; at < cmd.size();) {
    if (cmd.substr(at).starts_with(plugin_prefix)) {
      at += plugin_prefix.size();
      continue;
    }
    name += cmd[at++];
  }
  return name.substr(0, name.find('|'));
}

}  // namespace

std::optional<std::string> document_origin(const core::Url& url) {
  // The URL standard gives schemes it does not treat specially the opaque origin "null". Those go
  // on to be composed by hand from scheme, host and port, so that custom-scheme documents can
  // still be compared.
  if (auto origin = url.origin(); origin != "null") return origin;
  const auto& host = url.host_record();
  if (url.scheme() == "file" || !host || host->is_empty()) return std::nullopt;
  std::string origin = url.scheme() + "://" + host->serialize();
  if (url.port_number()) origin += ":" + std::to_string(*url.port_number());
  return origin;
}

std::string module_not_enabled(std::string_view module) {
  return "The `" + std::string(module) + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

Bridge::Bridge(BridgeConfig config, std::shared_ptr<BridgeHost> host, std::ostream* diagnostics,
               std::function<core::SteadyClock::time_point()> clock)
    : config_(std::move(config)), host_(std::move(host)), diagnostics_(diagnostics), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return core::SteadyClock::now(); };
  if (auto base = core::Url::parse(config_.base_url)) base_origin_ = document_origin(*base);
}

Bridge::~Bridge() { tell_drops(std::nullopt); }

void Bridge::dropped(std::string_view label, Drop why) {
  auto found = drops_.find(label);
  if (found == drops_.end())
    found =
        drops_
            .emplace(std::string(label), std::array<core::LineThrottle, 2>{core::LineThrottle(), core::LineThrottle()})
            .first;
  found->second[static_cast<std::size_t>(why)].note();
}

void Bridge::tell_drops(std::optional<core::SteadyClock::time_point> now) {
  for (auto& [label, throttles] : drops_) {
    for (const Drop why : {Drop::NoKey, Drop::WrongKey}) {
      auto& throttle = throttles[static_cast<std::size_t>(why)];
      const auto count = now ? throttle.due(*now) : throttle.flush();
      if (!count) continue;
      const std::string_view reason = why == Drop::NoKey ? "no message key" : "a wrong message key";
      if (*count == 1) {
        diagnostics() << "bridge: dropped a message from window `" << label << "` that carries " << reason << "\n";
      } else {
        diagnostics() << "bridge: dropped " << *count << " messages from window `" << label << "` that carry " << reason
                      << " (one line a second at most)\n";
      }
    }
  }
}

std::ostream& Bridge::diagnostics() const { return diagnostics_ ? *diagnostics_ : std::cerr; }

void Bridge::eval(std::string_view label, std::string script) const { host_->eval(label, std::move(script)); }

void Bridge::reply(std::string_view label, CallbackIds ids, const Reply& outcome) const {
  eval(label, reply_script(ids, outcome));
}

Responder Bridge::responder(std::string_view label, CallbackIds ids) const {
  return [host = host_, label = std::string(label), ids](const Reply& outcome) {
    host->eval(label, reply_script(ids, outcome));
  };
}

const Bridge::Standing& Bridge::standing_of(std::string_view label, std::string_view document_url) {
  if (cache_valid_ && cached_label_ == label && cached_url_ == document_url) return cached_;
  Standing standing;
  const auto url = core::Url::parse(document_url);
  if (url) {
    const auto origin = document_origin(*url);
    standing.local = origin && base_origin_ && *origin == *base_origin_;
  }
  if (!standing.local) {
    auto found = find_remote_scope(config_.remote_scopes, label, url ? &*url : nullptr, document_url);
    if (auto* scope = std::get_if<const RemoteScope*>(&found)) {
      standing.scope = *scope;
    } else {
      standing.refusal = script_string(std::get<std::string>(found));
    }
  }
  cached_label_ = label;
  cached_url_ = document_url;
  cached_ = std::move(standing);
  cache_valid_ = true;
  return cached_;
}

void Bridge::receive(std::string_view label, std::string_view document_url, std::string_view text) {
  const auto now = clock_();
  auto message = parse_bridge_message(text);
  if (!message) {
    eval(label, console_error_script("JSON error: " + message.error().message));
  } else if (!message->key) {
    dropped(label, Drop::NoKey);
  } else if (!same_key(*message->key, config_.message_key)) {
    dropped(label, Drop::WrongKey);
  } else {
    route(label, standing_of(label, document_url), *std::move(message));
  }
  // With every message, so the last drops of a flood are told once the
  // page posts again a second later.
  if (!drops_.empty()) tell_drops(now);
}

void Bridge::route(std::string_view label, const Standing& standing, BridgeMessage message) {
  if (message.cmd == page_load_command) {
    const auto url = message.payload_string("url");
    if (!url) return;
    host_->page_loaded(label, *url);
    return;
  }

  const bool trusted = standing.local || standing.scope;
  if (!trusted) {
    eval(label, callback_script(message.ids.error, standing.refusal));
    return;
  }

  if (message.module) {
    if (!standing.local && !standing.scope->enable_api) {
      reply(label, message.ids, std::unexpected(Json(not_allowed_by_scope)));
    } else {
      host_->dispatch_module(ModuleCall{*std::move(message.module), message.payload(), std::string(label), message.ids},
                             responder(label, message.ids));
    }
    return;
  }

  if (message.cmd.starts_with(plugin_prefix)) {
    const std::string name = plugin_name(message.cmd);
    if (!standing.local && std::find(standing.scope->plugins.begin(), standing.scope->plugins.end(), name) ==
                               standing.scope->plugins.end()) {
      reply(label, message.ids, std::unexpected(Json(not_allowed_by_scope)));
      return;
    }
    // No plug-in is registered in this application.
    reply(label, message.ids, std::unexpected(Json("plugin " + name + " not found")));
    return;
  }

  // The application registers no command handler of its own.
  static const std::string not_implemented_value = script_string(not_implemented);
  eval(label, callback_script(message.ids.error, not_implemented_value));
}

}  // namespace tirvon::bridge
