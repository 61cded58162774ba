#pragma once
// Errors of the OS and engine seam: a closed set of kinds, each with the
// detail the backend could give, which is the text callers pass on
// unchanged. They end start-up when they happen there.

#include <cstdint>
#include <filesystem>
#include <optional>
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

// Why a web engine did not start, as far as the backend could tell; the
// words a user reads follow from it (app/fatal_message.hpp).
enum class EngineCause {
  Other,
  RuntimeMissing,   // no engine run time is installed, or it is too old
  ProfileFolder,    // the profile folder cannot be created or written
  OtherInstance,    // a running instance started the engine with other options
  RuntimeUpdating,  // the run time is being updated or was just replaced
};

struct EngineStartFailure {
  EngineCause cause = EngineCause::Other;
  std::uint32_t code = 0;                     // the engine's failure code (an HRESULT on Windows), 0 without one
  std::filesystem::path profile_folder = {};  // the folder the engine was given
  friend bool operator==(const EngineStartFailure&, const EngineStartFailure&) = default;
};

struct PlatformError {
  PlatformErrorKind kind;
  std::string message;
  // Set by a backend for a web engine that did not start.
  std::optional<EngineStartFailure> engine = std::nullopt;
  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// The cause a WebView2 failure code stands for, from the run time's
// documented creation errors; the numbers are HRESULTs.
[[nodiscard]] EngineCause engine_cause_for_code(std::uint32_t code);

// "0x80070002", as the fatal line and the dialog's details show codes.
[[nodiscard]] std::string code_text(std::uint32_t code);

[[nodiscard]] std::string_view kind_name(PlatformErrorKind kind);

// For the fatal line: `Kind("detail")`, with the detail quoted and escaped.
[[nodiscard]] std::string debug_string(const PlatformError& error);

// A failure that ends the process with status 101, whatever layer raised
// it: the debug rendering that the fatal line prints after its statement.
struct FatalError {
  std::string debug;
  // The platform's error behind it, when there is one: what the dialog
  // of a failed start says follows from its kind and engine failure.
  std::optional<PlatformError> platform = std::nullopt;
  friend bool operator==(const FatalError&, const FatalError&) = default;
};

[[nodiscard]] inline FatalError fatal(const PlatformError& error) { return FatalError{debug_string(error), error}; }

}  // namespace tirvon::platform
