/*
 * Turns calls and their arguments into lines of text appended to the journal file. Each Arg
 * constructor renders its value to JSON at once, so journal() only joins finished pieces with
 * commas between brackets. The file is opened at the first call and stays open for the process;
 * without a usable path, journaling does nothing.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"

#include "standin.hpp"

namespace standin {
namespace {

std::wstring environment_text(const wchar_t* name) {
  // With no buffer the result counts the closing null: "abc" gives 4. The second call returns 3,
  // and the resize drops the extra character.
  const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return {};
  std::wstring text(length, L'\0');
  text.resize(GetEnvironmentVariableW(name, text.data(), length));
  return text;
}

}  // namespace

std::string json_string(std::string_view text) {
  // Invalid UTF-8 cannot come from our own conversions; replaced, should it ever.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string base64(const std::vector<std::uint8_t>& bytes) { return tirvon::core::base64_encode(bytes); }

// What the test needs to know about a window the host handed over.
std::string window_json(HWND window) {
  if (!window || !IsWindow(window)) return "null";
  wchar_t class_name[256] = {};
  GetClassNameW(window, class_name, 256);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT client{};
  GetClientRect(window, &client);
  // A window without WS_CHILD counts as top level, owned windows included.
  const bool top_level = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
  return "{\"class\":" + json_string(utf8(class_name)) + ",\"title\":" + json_string(utf8(title)) +
         ",\"top_level\":" + (top_level ? "true" : "false") + ",\"client\":" + Arg(client).json() + "}";
}

Arg::Arg(double value) {
  char text[32];
  // 17 significant digits bring any double back exactly; 0.1 becomes 0.10000000000000001.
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
    // Append mode keeps lines from an earlier process; binary mode keeps "\n" a single byte.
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
