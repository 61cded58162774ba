/*
 * Stands between the host and an engine's backend. Calls from the host go straight to the
 * backend's own implementations, while what the engine reports comes back through the deliver
 * functions, which fall silent once the view is detached. A posted text is first put to
 * admit_message, by its lengths alone, and handed over afterwards if admitted.
 */
#include "platform/web_view.hpp"

namespace tirvon::platform {

WebView::WebView(WebViewHandler& handler, std::string local_origin_label, std::string local_origin_scheme)
    : handler_(handler),
      local_origin_label_(std::move(local_origin_label)),
      local_origin_scheme_(std::move(local_origin_scheme)) {}

WebView::~WebView() = default;

void WebView::navigate(std::string_view url) { navigate_impl(url); }

void WebView::reload() { reload_impl(); }

void WebView::evaluate_script(std::string_view script) { evaluate_script_impl(script); }

void WebView::set_bounds(PhysicalRect bounds) { set_bounds_impl(bounds); }

void WebView::focus() { focus_impl(); }

void WebView::set_visible(bool visible) { set_visible_impl(visible); }

void WebView::ask_page_to_close() { ask_page_to_close_impl(); }

void WebView::deliver_message(std::string_view text, std::string_view sender_url) {
  if (!detached_) handler_.on_message(text, sender_url);
}

bool WebView::admit_message(std::uint64_t document, std::size_t text_length, std::size_t url_length) {
  if (detached_) return false;
  // One reading of the clock serves both the admission and the report, so they agree on the
  // moment.
  const auto now = clock_();
  const bool admitted = bound_.admit(document, text_length, url_length, now);
  // Checked with every text, so the last drops of a flood are told as soon
  // as the page posts again a second later.
  if (const auto dropped = bound_.report(now))
    handler_.on_messages_dropped(dropped_messages_line(*dropped, bound_.limits()));
  return admitted;
}

// Calls the handler directly for the last count, so the handler must still exist here. A second
// call does nothing.
void WebView::detach() {
  if (detached_) return;
  if (const auto dropped = bound_.final_report()) {
    handler_.on_messages_dropped(dropped_messages_line(*dropped, bound_.limits()));
  }
  detached_ = true;
}

void WebView::deliver_page_close_request() {
  if (!detached_) handler_.on_page_close_request();
}

void WebView::deliver_engine_failure(const EngineFailure& failure) {
  if (!detached_) handler_.on_engine_failure(failure);
}

bool WebView::deliver_load_problem(LoadProblem problem, std::string_view url) {
  // After detaching the answer is false, as from a host that shows no page of its own.
  return !detached_ && handler_.on_load_problem(problem, url);
}

void WebView::deliver_page_arrived(std::string_view url) {
  if (!detached_) handler_.on_page_arrived(url);
}

void WebView::deliver_network_back() {
  if (!detached_) handler_.on_network_back();
}

std::string local_origin_filter(std::string_view scheme, std::string_view label) {
  return std::string(scheme) + "://" + std::string(label) + ".localhost/*";
}

std::optional<LocalOriginResponse> WebView::deliver_local_request(LocalOriginRequest request) {
  if (detached_) return std::nullopt;
  // The filter's own text less its wildcard: what the engine lets through.
  std::string filtered_form = local_origin_filter(local_origin_scheme_, local_origin_label_);
  filtered_form.pop_back();
  const std::string internal_form = local_origin_label_ + "://localhost";
  if (request.url.starts_with(filtered_form)) {
    request.url = internal_form + "/" + request.url.substr(filtered_form.size());
  } else if (!request.url.starts_with(internal_form) ||
             (request.url.size() > internal_form.size() &&
              std::string_view("/?#").find(request.url[internal_form.size()]) == std::string_view::npos)) {
    return std::nullopt;
  }
  return handler_.on_local_request(request);
}

}  // namespace tirvon::platform
