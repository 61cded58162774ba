#include <cstdio>

#include "standin.hpp"

namespace standin {
namespace {

std::wstring environment_text(const wchar_t* name) {
  const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return {};
  std::wstring text(length, L'\0');
  text.resize(GetEnvironmentVariableW(name, text.data(), length));
  return text;
}

}  // namespace

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring utf16(std::string_view text) {
  if (text.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = bytes[i] << 16;
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
  }
  return out;
}

// What the test needs to know about a window the host handed over.
std::string window_json(HWND window) {
  if (!window || !IsWindow(window)) return "null";
  wchar_t class_name[256] = {};
  GetClassNameW(window, class_name, 256);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT client{};
  GetClientRect(window, &client);
  const bool top_level = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
  return "{\"class\":" + json_string(utf8(class_name)) + ",\"title\":" + json_string(utf8(title)) +
         ",\"top_level\":" + (top_level ? "true" : "false") + ",\"client\":" + Arg(client).json() + "}";
}

Arg::Arg(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  json_ = text;
}

Arg::Arg(std::string_view text) : json_(json_string(text)) {}

Arg::Arg(const wchar_t* text) : json_(text ? json_string(utf8(text)) : "null") {}

Arg::Arg(const RECT& rect)
    : json_("[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
            std::to_string(rect.bottom) + "]") {}

Arg Arg::raw_json(std::string json) {
  Arg arg;
  arg.json_ = std::move(json);
  return arg;
}

void journal(std::string_view call, std::initializer_list<Arg> args) {
  static FILE* file = [] {
    const std::wstring path = environment_text(L"TIRVON_STANDIN_JOURNAL");
    return path.empty() ? nullptr : _wfopen(path.c_str(), L"ab");
  }();
  if (!file) return;
  std::string line(call);
  line += " [";
  bool first = true;
  for (const auto& arg : args) {
    if (!first) line += ",";
    line += arg.json();
    first = false;
  }
  line += "]\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fflush(file);
}

}  // namespace standin
