// A release manifest comes from a server; reading and decoding it must end
// in a manifest or an error for any body.
#include "fuzz_input.hpp"
#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  auto document = update::read_json_document(fuzz::as_text(data, size));
  if (!document) {
    fuzz::expect(!document.error().message.empty(), "a refused body names its fault");
    return 0;
  }
  auto manifest = update::decode_manifest(*document);
  if (!manifest) fuzz::expect(!manifest.error().message.empty(), "a refused manifest names its fault");
  return 0;
}
