// Strict Base64 gives every byte string exactly one accepted spelling: what
// decodes must encode back to the very same text.
#include "core/base64.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  const auto text = fuzz::as_text(data, size);
  auto decoded = core::base64_decode_strict(text);
  if (decoded) {
    fuzz::expect(core::base64_encode(*decoded) == text, "a decoded text encodes back to itself");
  } else {
    fuzz::expect(!decoded.error().message.empty(), "a refused text names its fault");
  }
  // And the other way: any bytes encode to a text that decodes to them.
  auto again = core::base64_decode_strict(core::base64_encode({data, size}));
  fuzz::expect(again && again->size() == size && std::equal(again->begin(), again->end(), data),
               "an encoded text decodes to its bytes");
  return 0;
}
