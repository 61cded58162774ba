// Key and signature texts arrive from the build setting and from the
// release manifest; both readers, plain and Base64, must take any bytes.
#include "core/base64.hpp"
#include "fuzz_input.hpp"
#include "update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  const auto text = fuzz::as_text(data, size);
  (void)update::MinisignPublicKey::parse(text);
  (void)update::MinisignSignature::parse(text);
  (void)update::MinisignPublicKey::decode(text);
  (void)update::MinisignSignature::decode(text);
  // The trusted comment's release field, as the release tool reads it from
  // a signature nobody has checked yet.
  (void)update::minisign_check_signed_version(text, "1.0.4");
  // The Base64 form of the same bytes reaches the file readers through decode().
  const auto encoded = core::base64_encode({data, size});
  auto key = update::MinisignPublicKey::decode(encoded);
  auto signature = update::MinisignSignature::decode(encoded);
  // A text that reads as both a key and a signature can go the whole way.
  if (key && signature) {
    static const std::uint8_t package[] = {'p', 'k', 'g'};
    fuzz::expect(!update::verify_signature(package, encoded, encoded).has_value(),
                 "one text is never a key and a valid signature by it");
  }
  return 0;
}
