#pragma once
// Errors of the OS and engine seam: a closed set of kinds, each with the
// detail the backend could give, which is the text callers pass on
// unchanged. They end start-up when they happen there.

#include <string>
#include <string_view>

namespace tirvon::platform {

enum class PlatformErrorKind {
  EventLoopOffMainThread,  // the loop was to be created on a thread other than the process's main thread
  EventLoopCreation,       // the toolkit or message loop could not start (no display, for example)
  WindowCreation,          // the native window was not created
  InvalidIcon,             // the icon's byte count does not match its width and height
  WebViewCreation,         // the web engine could not be started for a window
  MonitorNotFound,
  ThreadChannel,  // a message between threads could not be sent or received
  WindowCommand,  // the system did not carry out a command on an open window
  Unsupported,    // this build has no backend for the operation
  ShellOpen,      // the desktop did not open a target handed to it
  Memory,         // address space could not be reserved or backed by memory
  Terminal,       // no terminal to read from, or reading from it failed
  Instance,       // the running copy of the application for the profile did not take a later start over
};

struct PlatformError {
  PlatformErrorKind kind;
  std::string message;
  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

[[nodiscard]] std::string_view kind_name(PlatformErrorKind kind);

// For the fatal line: `Kind("detail")`, with the detail quoted and escaped.
[[nodiscard]] std::string debug_string(const PlatformError& error);

// A failure that ends the process with status 101, whatever layer raised
// it: the debug rendering that the fatal line prints after its statement.
struct FatalError {
  std::string debug;
  friend bool operator==(const FatalError&, const FatalError&) = default;
};

[[nodiscard]] inline FatalError fatal(const PlatformError& error) { return FatalError{debug_string(error)}; }

}  // namespace tirvon::platform
