// The channel from documents to the native side on WebKitGTK, which tells
// the native side nothing about who posted a message. So the message
// handler lives in a script world of ours, where page scripts cannot reach,
// and only a relay there, one in each document, posts to it: each text
// together with the URL of the document the relay belongs to, which it
// reads itself. A document being replaced still posts through its own relay
// and so under its own URL, and a subframe's texts go under the subframe's
// URL, never under that of the top-level document.
//
// The relay posts one text: its document's number and the length of the
// page's text, a line break, the URL, a line break, then the page's text
// (left out when it is longer than the bound reads). A URL never holds a
// line break (the parser drops them and the serialiser escapes every
// control character), so the second one ends it; a text is cheaper than an
// object to carry between the processes and to read here.
//
// Page scripts reach the relay by an event on their document whose name is
// drawn at random for the run: a page that does not know the name cannot
// listen for the texts (which carry the bridge's key), and one that
// dispatches such an event posts under its own URL anyway.

#include <array>

#include "core/os_random.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

const std::string& channel_token() {
  static const std::string token = [] {
    std::array<std::uint8_t, 16> bytes{};
    if (!core::os_random_fill(bytes)) return std::string();
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : bytes) {
      hex += digits[byte >> 4];
      hex += digits[byte & 0xF];
    }
    return "tirvon-" + hex;
  }();
  return token;
}

std::string channel_expression() {
  // Everything is taken while the document starts, before page scripts can
  // replace it. The document's relay may start after this script: texts
  // wait for it (a few at most, posted at document start) and go as soon as
  // it says it is ready.
  return "(() => {\n"
         "  const name = '" +
         channel_token() +
         "';\n"
         "  const target = document;\n"
         "  const apply = Reflect.apply;\n"
         "  const dispatch = EventTarget.prototype.dispatchEvent;\n"
         "  const listen = EventTarget.prototype.addEventListener;\n"
         "  const Custom = CustomEvent;\n"
         "  const send = (text) =>\n"
         "    !apply(dispatch, target, [new Custom(name, {__proto__: null, detail: text, cancelable: true})]);\n"
         "  let first = null;\n"
         "  let last = null;\n"
         "  let waiting = 0;\n"
         "  const flush = () => {\n"
         "    while (first !== null && send(first.text)) {\n"
         "      first = first.next;\n"
         "      waiting -= 1;\n"
         "    }\n"
         "    if (first === null) last = null;\n"
         "  };\n"
         "  apply(listen, target, [name + ':ready', flush]);\n"
         "  return {\n"
         "    postMessage(message) {\n"
         "      const text = `${message}`;\n"
         "      if (first === null && send(text)) return;\n"
         "      if (waiting >= 256) return;\n"
         "      const entry = {__proto__: null, text, next: null};\n"
         "      if (last === null) first = entry;\n"
         "      else last.next = entry;\n"
         "      last = entry;\n"
         "      waiting += 1;\n"
         "      flush();\n"
         "    },\n"
         "  };\n"
         "})()";
}

std::string channel_relay_script() {
  // The document's number, drawn by its relay, lets the native side bound
  // each document's texts on its own (it only tells the documents apart:
  // no page can reach the relay to post under another's number, so it needs
  // no secrecy, and Math.random spares each document the engine's
  // cryptographic set-up): a flood from a subframe leaves the
  // top-level document's texts alone. A text over the longest the bound
  // reads goes over as its length only, so that it is never copied into
  // this process just to be dropped.
  return std::string(
             "(() => {\n"
             "  const handler = window.webkit.messageHandlers.") +
         channel_name +
         ";\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  const doc = Math.floor(Math.random() * 4294967296);\n"
         "  const longest = " +
         std::to_string(MessageLimits{}.max_text_length) +
         ";\n"
         "  document.addEventListener('" +
         channel_token() +
         "', (event) => {\n"
         "    const text = event.detail;\n"
         "    if (typeof text !== 'string') return;\n"
         "    event.preventDefault();\n"
         "    post(doc + ' ' + text.length + '\\n' + document.URL + '\\n' + (text.length > longest ? '' : text));\n"
         "  });\n"
         "  document.dispatchEvent(new Event('" +
         channel_token() +
         ":ready'));\n"
         "})();\n";
}

}  // namespace tirvon::platform::gtk
