#include "platform/platform_error.hpp"

#include "platform/debug_quote.hpp"

namespace tirvon::platform {

std::string_view kind_name(PlatformErrorKind kind) {
  switch (kind) {
    case PlatformErrorKind::EventLoopOffMainThread: return "EventLoopOffMainThread";
    case PlatformErrorKind::EventLoopCreation: return "EventLoopCreation";
    case PlatformErrorKind::WindowCreation: return "WindowCreation";
    case PlatformErrorKind::InvalidIcon: return "InvalidIcon";
    case PlatformErrorKind::WebViewCreation: return "WebViewCreation";
    case PlatformErrorKind::MonitorNotFound: return "MonitorNotFound";
    case PlatformErrorKind::ThreadChannel: return "ThreadChannel";
    case PlatformErrorKind::WindowCommand: return "WindowCommand";
    case PlatformErrorKind::Unsupported: return "Unsupported";
    case PlatformErrorKind::ShellOpen: return "ShellOpen";
    case PlatformErrorKind::Memory: return "Memory";
    case PlatformErrorKind::Terminal: return "Terminal";
    case PlatformErrorKind::Instance: return "Instance";
  }
  return "Unknown";
}

std::string debug_string(const PlatformError& error) {
  return std::string(kind_name(error.kind)) + "(" + debug_quote(error.message) + ")";
}

}  // namespace tirvon::platform
