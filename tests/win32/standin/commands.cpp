// The test's commands: files named "*.cmd" in the folder that
// TIRVON_STANDIN_COMMANDS names, taken in name order on the main thread
// and deleted once read (the test writes each under another name first and
// renames it, so a half-written file is never taken). Each file is UTF-8:
//
//   message\n<source URL>\n<text, to the end of the file>
//       the view shows a document at the source URL, which posts the text
//       through the channel
//   message-from\n<sender URL>\n<text, to the end of the file>
//       a document at the sender URL posts the text while the view shows
//       another (its source stays as it is): a document being replaced
//   flood\n<source URL>\n<count>\n<text, to the end of the file>
//       the document at the source URL posts the text <count> times in a
//       row, journaled once as "Engine.flood" with the count and the
//       text's length
//   request\n<URL>[\n<method>[\n<Name>: <value>]...]
//       a document asks for the URL (method GET when absent); the host's
//       response is journaled as "Engine.response" with its Base64 body
//   close
//       a page calls window.close()
//   process-failed\n<kind>
//       one of the engine's processes failed; <kind> is the number of its
//       COREWEBVIEW2_PROCESS_FAILED_KIND (0 the browser process exited,
//       1 the render process exited, 2 it is unresponsive, 6 the GPU process exited)
//   link\n<URL>[\nuser]
//       the page follows a link to the URL, by the user's click with
//       "user"; the host may cancel the navigation
//   navigation-completed\n<URL>\n<success: 1 or 0>[\n<web error status>[\n<HTTP status>]]
//       the navigation to the URL ended in a document, or failed with the
//       COREWEBVIEW2_WEB_ERROR_STATUS and the server's status given
//   full-screen-element\n<1 or 0>
//       an element of the page enters or leaves full screen (the page's
//       requestFullscreen, its exitFullscreen or the Esc key)
//   key\n<virtual key>[\n<kind>]
//       a key the run time counts as an accelerator goes down in the page
//       (kind: a COREWEBVIEW2_KEY_EVENT_KIND value, 0 when absent)
//
// Each command is journaled as "Command [<file>, <verb>]" before it runs
// and "Command.done [<file>]" after, so the test knows which lines it caused.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "web_view.hpp"

namespace standin {
namespace {

std::wstring commands_folder() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"TIRVON_STANDIN_COMMANDS", folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

std::vector<std::wstring> waiting_commands(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*.cmd").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Splits off the first line (without its line break) and returns it.
std::string take_line(std::string& text) {
  const auto end = text.find('\n');
  std::string line = text.substr(0, end);
  text = end == std::string::npos ? std::string() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void run(const std::string& name, std::string text) {
  const std::string verb = take_line(text);
  journal("Command", {name, verb});
  WebView* view = open_web_views().empty() ? nullptr : open_web_views().back();
  if (!view) {
    journal("Command.failed", {name, "no web view is open"});
  } else if (verb == "message" || verb == "message-from") {
    const std::string source = take_line(text);
    view->deliver_web_message(utf16(source), utf16(text), verb == "message");
  } else if (verb == "flood") {
    const std::string source = take_line(text);
    const long count = std::atol(take_line(text).c_str());
    view->flood_web_messages(utf16(source), utf16(text), count);
  } else if (verb == "request") {
    const std::string uri = take_line(text);
    std::string method = take_line(text);
    if (method.empty()) method = "GET";
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    while (!text.empty()) {
      const std::string line = take_line(text);
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const auto value_start = line.find_first_not_of(' ', colon + 1);
      headers.emplace_back(utf16(line.substr(0, colon)),
                           utf16(value_start == std::string::npos ? std::string() : line.substr(value_start)));
    }
    view->deliver_web_resource_request(utf16(uri), utf16(method), headers);
  } else if (verb == "close") {
    view->deliver_window_close_request();
  } else if (verb == "link") {
    const std::string uri = take_line(text);
    view->deliver_link(utf16(uri), take_line(text) == "user");
  } else if (verb == "navigation-completed") {
    const std::string uri = take_line(text);
    const bool success = take_line(text) == "1";
    const int web_error = std::atoi(take_line(text).c_str());
    const int http_status = std::atoi(take_line(text).c_str());
    view->deliver_navigation_completed(utf16(uri), success, web_error, http_status);
  } else if (verb == "key") {
    const UINT key = static_cast<UINT>(std::atoi(take_line(text).c_str()));
    const int kind = std::atoi(take_line(text).c_str());
    if (open_controllers().empty()) {
      journal("Command.failed", {name, "no controller is open"});
    } else {
      open_controllers().back()->deliver_accelerator_key(key, kind);
    }
  } else if (verb == "full-screen-element") {
    view->deliver_full_screen_element(take_line(text) == "1");
  } else if (verb == "process-failed") {
    view->deliver_process_failed(std::atoi(take_line(text).c_str()));
  } else {
    journal("Command.failed", {name, "unknown command"});
  }
  journal("Command.done", {name});
}

}  // namespace

void take_commands() {
  // A command may run a nested message loop in the host; its timer ticks wait.
  static bool running = false;
  if (running) return;
  const std::wstring folder = commands_folder();
  if (folder.empty()) return;
  running = true;
  for (const auto& name : waiting_commands(folder)) {
    const std::wstring path = folder + L"\\" + name;
    std::string text;
    {
      std::ifstream file(std::filesystem::path(path), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    DeleteFileW(path.c_str());
    run(utf8(name), std::move(text));
  }
  running = false;
}

}  // namespace standin
