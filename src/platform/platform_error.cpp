#include "platform/platform_error.hpp"

#include <cstdio>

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

EngineCause engine_cause_for_code(std::uint32_t code) {
  switch (code) {
    case 0x80070002:  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): no installed run time was found
      return EngineCause::RuntimeMissing;
    case 0x80070005:  // E_ACCESSDENIED: the user data folder cannot be created
    case 0x80070050:  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS): a file has the user data folder's name
    case 0x80070013:  // HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)
      return EngineCause::ProfileFolder;
    case 0x8007139F:  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE): the shared browser process has other options
      return EngineCause::OtherInstance;
    case 0x80070070:  // HRESULT_FROM_WIN32(ERROR_DISK_FULL): too many old run times left by an update in progress
    case 0x8007064E:  // HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED): the run time in use was replaced
      return EngineCause::RuntimeUpdating;
    default: return EngineCause::Other;
  }
}

std::string code_text(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

}  // namespace tirvon::platform
