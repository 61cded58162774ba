// Every text a page posts goes through the message reader, refused calls
// included, so it must answer any bytes with a message or an error.
#include "bridge/bridge_message.hpp"
#include "core/json_nesting.hpp"
#include "fuzz_input.hpp"

namespace {

// Levels of arrays and objects in a value (itself included).
std::size_t nesting(const tirvon::bridge::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& member : value) deepest = std::max(deepest, nesting(member));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  const auto text = fuzz::as_text(data, size);
  auto message = bridge::parse_bridge_message(text);
  if (!message) {
    fuzz::expect(!message.error().message.empty(), "a refused message names its fault");
    return 0;
  }
  // The payload members are views into the text; building the payload reads
  // every one of them again.
  const auto payload = message->payload();
  fuzz::expect(payload.is_object(), "the payload is an object");
  // The payload stands for the message object itself.
  fuzz::expect(nesting(payload) <= core::json_max_nesting, "an accepted message nests no deeper than the limit");
  for (const auto& [name, value] : message->payload_members) {
    fuzz::expect(name.data() >= text.data() && name.data() + name.size() <= text.data() + text.size(),
                 "a payload name points into the text");
    fuzz::expect(value.data() >= text.data() && value.data() + value.size() <= text.data() + text.size(),
                 "a payload value points into the text");
    (void)message->payload_string(name);
  }
  return 0;
}
