// Which document asks. The engine's script-dialog and new-window signals
// name only the view, never the frame, so an embedded page of another site
// could ask for the user's password in the top-level page's name. Each
// document therefore says who it is first: a script at the start of every
// frame wraps alert, confirm, prompt and open so that each call tells a
// relay in a script world of ours before the engine hears of it, and again
// once it returns. The relay, which page scripts cannot reach, adds what it
// sees itself (the document's origin and whether it is the top-level one)
// and posts that to the native side, where it stays the word of the next
// dialog or new window until the call returns. The page's word and the
// engine's request travel in order on the one connection from the page's
// process, and no other script runs between them.
//
// The word carries no secret of the channel or the bridge: its event name
// is a second random name of the run, and a page that fakes the event or
// bypasses the wrapper only loses its own name (a dialog without a word is
// an embedded page's).

#include <array>
#include <memory>
#include <optional>

#include "core/os_random.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

constexpr const char* notice_handler = "tirvonFrame";

const std::string& notice_token() {
  static const std::string token = [] {
    std::array<std::uint8_t, 16> bytes{};
    if (!core::os_random_fill(bytes)) return std::string();
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex = "tirvon-frame-";
    for (const auto byte : bytes) {
      hex += digits[byte >> 4];
      hex += digits[byte & 0xF];
    }
    return hex;
  }();
  return token;
}

// In the page's world. Everything it uses is taken before page scripts run;
// the arguments become texts before the word goes out, since turning an
// object into text may run the page's code.
std::string wrapper_script() {
  return "(() => {\n"
         "  const name = '" +
         notice_token() +
         "';\n"
         "  const target = document;\n"
         "  const apply = Reflect.apply;\n"
         "  const define = Object.defineProperty;\n"
         "  const dispatch = EventTarget.prototype.dispatchEvent;\n"
         "  const Custom = CustomEvent;\n"
         "  const String_ = String;\n"
         "  const tell = (said) => apply(dispatch, target, [new Custom(name, {__proto__: null, detail: said})]);\n"
         "  const wrap = (key, count) => {\n"
         "    const original = window[key];\n"
         "    if (typeof original !== 'function') return;\n"
         "    const wrapped = {[key](...given) {\n"
         "      const texts = [];\n"
         "      for (let i = 0; i < count && i < given.length; i += 1)\n"
         "        texts[i] = given[i] === undefined ? undefined : String_(given[i]);\n"
         "      tell('start');\n"
         "      try { return apply(original, window, texts); } finally { tell('end'); }\n"
         "    }}[key];\n"
         "    define(window, key, {__proto__: null, value: wrapped, writable: true, enumerable: true,\n"
         "                         configurable: true});\n"
         "  };\n"
         "  wrap('alert', 1);\n"
         "  wrap('confirm', 1);\n"
         "  wrap('prompt', 2);\n"
         "  wrap('open', 3);\n"
         "})();\n";
}

// In the channel's world, where the page cannot reach.
std::string relay_script() {
  return std::string(
             "(() => {\n"
             "  const handler = window.webkit.messageHandlers.") +
         notice_handler +
         ";\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  document.addEventListener('" +
         notice_token() +
         "', (event) => {\n"
         "    if (event.detail !== 'start' && event.detail !== 'end') return;\n"
         "    post({said: event.detail, origin: String(self.origin), top: window === window.top});\n"
         "  });\n"
         "})();\n";
}

WebKitUserScript* add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  return script;
}

constexpr const char* hearing_key = "tirvon-frame-hearing";

}  // namespace

// The engine gives a pop-up tied to its opener the opener's manager, and
// its documents the opener's scripts: one relay and one wrapper serve them
// all, and the word heard last is that of whichever of their documents
// spoke, since they share the one page process and its connection.
struct PageFeatures::FrameHearing : std::enable_shared_from_this<FrameHearing> {
  explicit FrameHearing(WebKitUserContentManager* manager)
      : content(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))) {
    g_object_set_data(G_OBJECT(content), hearing_key, this);
    // The relay first, so that it listens before the page's first word.
    relay = add_script(content, relay_script(), channel_world);
    wrapper = add_script(content, wrapper_script(), nullptr);
    const std::string signal = std::string("script-message-received::") + notice_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&PageFeatures::on_frame_notice), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, notice_handler, channel_world);
  }
  ~FrameHearing() {
    g_signal_handlers_disconnect_by_data(content, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content, notice_handler, channel_world);
    for (WebKitUserScript* script : {relay, wrapper}) {
      webkit_user_content_manager_remove_script(content, script);
      webkit_user_script_unref(script);
    }
    g_object_set_data(G_OBJECT(content), hearing_key, nullptr);
    g_object_unref(content);
  }
  FrameHearing(const FrameHearing&) = delete;
  FrameHearing& operator=(const FrameHearing&) = delete;

  WebKitUserContentManager* content;
  WebKitUserScript* relay = nullptr;
  WebKitUserScript* wrapper = nullptr;
  std::optional<FrameWord> asking;
};

void PageFeatures::hear_frames() {
  // Without a random name a page could guess, no word is heard: every
  // dialog is then an embedded page's.
  if (notice_token().empty()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view());
  // Each view's features hold the hearing; the manager knows it while any does.
  if (auto* heard = static_cast<FrameHearing*>(g_object_get_data(G_OBJECT(content), hearing_key))) {
    hearing_ = heard->shared_from_this();
    return;
  }
  hearing_ = std::make_shared<FrameHearing>(content);
}

void PageFeatures::stop_hearing_frames() { hearing_.reset(); }

const std::optional<PageFeatures::FrameWord>& PageFeatures::asking() const {
  static const std::optional<FrameWord> none;
  return hearing_ ? hearing_->asking : none;
}

void PageFeatures::on_frame_notice(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer hearing) {
  auto& heard = *static_cast<FrameHearing*>(hearing);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  JSCValue* said = jsc_value_object_get_property(value, "said");
  JSCValue* origin = jsc_value_object_get_property(value, "origin");
  JSCValue* top = jsc_value_object_get_property(value, "top");
  gchar* said_text = jsc_value_is_string(said) ? jsc_value_to_string(said) : nullptr;
  if (g_strcmp0(said_text, "start") == 0 && jsc_value_is_string(origin) && jsc_value_is_boolean(top)) {
    gchar* origin_text = jsc_value_to_string(origin);
    heard.asking = FrameWord{jsc_value_to_boolean(top) != FALSE, origin_text ? origin_text : ""};
    g_free(origin_text);
  } else {
    heard.asking.reset();
  }
  g_free(said_text);
  g_object_unref(top);
  g_object_unref(origin);
  g_object_unref(said);
}

DialogAsker PageFeatures::dialog_asker() const {
  const auto& word = asking();
  if (!word) return {};
  return {word->top ? DialogAsker::Frame::TopLevel : DialogAsker::Frame::Embedded, word->origin};
}

}  // namespace tirvon::platform::gtk
