#pragma once
// The error of the bridge's readers and checks: a kind for the bridge's own
// decisions and the text that reaches the page as the call's error value,
// word for word, or the console for a message that could not be read.

#include <string>
#include <utility>

namespace tirvon::bridge {

enum class BridgeErrorKind {
  Malformed,       // not a message, or a command whose members are missing or of the wrong type
  UnknownVariant,  // a name outside the ones the reader knows: "unknown variant `<name>`, ..."
  NotAllowed,      // the application does not allow it: allowlist, scope, name or label check
  Failed,          // allowed and tried, and the system did not carry it out
};

struct BridgeError {
  BridgeErrorKind kind = BridgeErrorKind::Malformed;
  std::string message;

  [[nodiscard]] static BridgeError malformed(std::string message) {
    return {BridgeErrorKind::Malformed, std::move(message)};
  }
  [[nodiscard]] static BridgeError not_allowed(std::string message) {
    return {BridgeErrorKind::NotAllowed, std::move(message)};
  }
  [[nodiscard]] static BridgeError failed(std::string message) { return {BridgeErrorKind::Failed, std::move(message)}; }

  friend bool operator==(const BridgeError&, const BridgeError&) = default;
};

}  // namespace tirvon::bridge
