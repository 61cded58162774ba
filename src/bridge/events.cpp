/*
 * Events reach native listeners as direct calls and pages as scripts run in their windows, while a
 * record keeps which listener ids each window's page has per event. The listeners and the record
 * have a mutex each, and neither is held while a listener runs or a script is handed over. The
 * PageEvents methods take event names and labels as given; the two check functions are separate,
 * for callers to run first.
 */
#include "bridge/events.hpp"

#include "core/names.hpp"
#include "core/json_text.hpp"

namespace tirvon::bridge {

// An empty result means the name is valid. The refusal is a fixed text that does not repeat the
// name.
std::expected<void, BridgeError> check_event_name(std::string_view event) {
  if (core::is_valid_name(event)) return {};
  return std::unexpected(BridgeError::not_allowed(std::string(invalid_event_name)));
}

std::expected<void, BridgeError> check_window_label(std::string_view label) {
  if (core::is_valid_name(label)) return {};
  return std::unexpected(BridgeError::not_allowed(std::string(invalid_window_label)));
}

PageEvents::PageEvents(EventGlobals globals, std::shared_ptr<Windows> windows)
    : globals_(std::move(globals)), windows_(std::move(windows)) {}

void PageEvents::eval(std::string_view label, std::string script) const { windows_->eval(label, std::move(script)); }

// Listeners run in the order they were added, and one added twice runs twice.
void PageEvents::listen(std::string event, NativeListener handler) {
  std::lock_guard lock(native_mutex_);
  native_[std::move(event)].push_back(std::move(handler));
}

// Native listeners come first, on the calling thread, and hear the event even when `target` names
// a single window; the target narrows only the pages.
void PageEvents::emit(std::string_view event, const std::optional<std::string>& target,
                      const std::optional<std::string>& source, const Json& payload) {
  std::vector<NativeListener> listeners;
  {
    // Called outside the lock: a listener may emit or listen in turn.
    std::lock_guard lock(native_mutex_);
    // The copy also means that a listener added during this emit hears only later events.
    if (const auto found = native_.find(event); found != native_.end()) listeners = found->second;
  }
  for (const auto& listener : listeners) listener(payload);

  const std::string payload_json = core::json_text(payload);
  const std::string script = emit_script(globals_, event, source, payload_json);
  if (target) {
    eval(*target, script);
    return;
  }
  // The record is not consulted: each window gets the script, whether or not its page listens.
  for (const auto& label : windows_->window_labels()) eval(label, script);
}

void PageEvents::listen_page(std::string_view label, std::string_view event, std::uint32_t id,
                             const std::optional<std::string>& bound_label, std::uint32_t handler) {
  // The record goes under the window that runs the script; `bound_label` reaches only the script.
  eval(label, listen_script(globals_, event, id, bound_label, handler));
  std::lock_guard lock(record_mutex_);
  auto& events = record_[std::string(label)];
  auto found = events.find(event);
  if (found == events.end()) found = events.emplace(std::string(event), std::set<std::uint32_t>{}).first;
  found->second.insert(id);
}

// The script runs even when the record knows nothing of the listener; an unknown window, event or
// id is no error.
void PageEvents::unlisten_page(std::string_view label, std::string_view event, std::uint32_t id) {
  eval(label, unlisten_script(globals_, event, id));
  std::lock_guard lock(record_mutex_);
  const auto window = record_.find(label);
  if (window == record_.end()) return;
  const auto ids = window->second.find(event);
  if (ids == window->second.end()) return;
  ids->second.erase(id);
  // With ids 3 and 5, removing 3 leaves the entry, and removing 5 drops it.
  if (ids->second.empty()) window->second.erase(ids);
}

bool PageEvents::page_listens(std::string_view label, std::string_view event) const {
  std::lock_guard lock(record_mutex_);
  const auto window = record_.find(label);
  if (window == record_.end()) return false;
  const auto ids = window->second.find(event);
  return ids != window->second.end() && !ids->second.empty();
}

// The old document's listeners go with it; if their ids stayed, page_listens() would go on
// answering true for the new one.
void PageEvents::document_started(std::string_view label) {
  std::lock_guard lock(record_mutex_);
  if (const auto found = record_.find(label); found != record_.end()) record_.erase(found);
}

void PageEvents::window_destroyed(std::string_view label) {
  {
    std::lock_guard lock(record_mutex_);
    if (const auto found = record_.find(label); found != record_.end()) record_.erase(found);
  }
  const std::string script = window_removed_script(label);
  for (const auto& other : windows_->window_labels()) {
    // The window list may still hold the destroyed window, so it is skipped by name.
    if (other != label) eval(other, script);
  }
}

}  // namespace tirvon::bridge
