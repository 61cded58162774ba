// The Windows backend: WinHTTP with the system's proxy configuration and the
// operating system's certificate store. WinHTTP's own redirect handling is
// switched off and it is never asked to decompress, so the portable client
// above sees every answer exactly as the server sent it.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "net/body_length.hpp"
#include "net/transport.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::net {
namespace {

constexpr DWORD read_buffer_bytes = 256 * 1024;
// Some WinHTTP implementations (Wine's among them) report a step that ran
// out of time as the socket's own time-out, WSAETIMEDOUT, instead of
// ERROR_WINHTTP_TIMEOUT.
constexpr DWORD socket_timed_out = 10060;

bool is_timeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == socket_timed_out; }

// Every text WinHTTP takes here is ASCII (URLs arrive serialised and
// percent-encoded); header bytes beyond ASCII are carried one byte per
// UTF-16 unit so none is altered on the way out.
std::wstring widen_bytes(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (const char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

// The reverse for received header text. A unit above 0xFF cannot have been a
// single received byte; it is kept as UTF-8, whose bytes are all outside
// visible ASCII, so such a value is still recognised as not being text.
std::string narrow_units(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (const wchar_t unit : wide) {
    const auto u = static_cast<unsigned>(unit);
    if (u <= 0xFF) {
      bytes.push_back(static_cast<char>(u));
    } else if (u <= 0x7FF) {
      bytes.push_back(static_cast<char>(0xC0 | (u >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xE0 | (u >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return bytes;
}

// "<system text> (WinHTTP error <code>)"; WinHTTP's own codes have their texts
// in winhttp.dll, the rest in the system table.
std::string describe_error(DWORD code) {
  HMODULE module = nullptr;
  if (code > WINHTTP_ERROR_BASE && code < WINHTTP_ERROR_BASE + 1000) module = GetModuleHandleW(L"winhttp.dll");
  std::string message = platform::win32::system_error_text(code, module);
  if (message.empty()) message = "WinHTTP request failed";
  return message + " (WinHTTP error " + std::to_string(code) + ")";
}

struct Handle {
  HINTERNET value = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET h) : value(h) {}
  ~Handle() {
    if (value != nullptr) WinHttpCloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// The head as WinHTTP hands it over: the status line, then one field per
// CRLF-terminated line.
Headers parse_raw_headers(std::string_view raw) {
  Headers headers;
  bool status_line = true;
  while (!raw.empty()) {
    const auto end = raw.find("\r\n");
    std::string_view line = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 2);
    if (status_line) {
      status_line = false;
      continue;
    }
    append_field_line(headers, line);
  }
  return headers;
}

class WinHttpTransport final : public Transport {
 public:
  explicit WinHttpTransport(HINTERNET session) : session_(session) {}

  std::expected<void, HttpError> exchange(const Request& request, const HeadHandler& on_head,
                                          const ChunkHandler& on_chunk) override;

 private:
  Handle session_;
};

std::expected<void, HttpError> WinHttpTransport::exchange(const Request& request, const HeadHandler& on_head,
                                                          const ChunkHandler& on_chunk) {
  using Clock = std::chrono::steady_clock;
  const auto send_failure = [](DWORD code) {
    return std::unexpected(HttpError{HttpError::Stage::Send, describe_error(code)});
  };
  const auto started = Clock::now();
  // WinHTTP bounds each step, not the request; each blocking step gets the
  // time that is left of the request's budget. 0 means no limit.
  const auto budget_left_ms = [&]() -> int {
    if (!request.timeout) return 0;
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    const auto left = *request.timeout - used;
    return left.count() <= 0 ? -2 : static_cast<int>(std::min<long long>(left.count(), INT_MAX));
  };
  const auto timed_out = [](HttpError::Stage stage) {
    return std::unexpected(HttpError{stage, "the request timed out"});
  };
  // Waiting for the server is one receive step at a time: the head, then
  // each read. A step is bounded by the budget and by the stall limit,
  // whichever ends first; which one it was names the failure.
  const auto receive_ms = [&](int left) -> int {
    if (!request.stall_limit) return left;
    const auto stall = static_cast<int>(std::min<long long>(request.stall_limit->count(), INT_MAX));
    return left == 0 ? stall : std::min(left, stall);
  };
  const bool waits_bounded = request.timeout.has_value() || request.stall_limit.has_value();
  const auto receive_timed_out = [&](HttpError::Stage stage) {
    if (request.stall_limit && budget_left_ms() >= 0) {
      return std::unexpected(HttpError{HttpError::Stage::Stalled, stalled_message(*request.stall_limit)});
    }
    return timed_out(stage);
  };

  const bool secure = request.url.scheme() == "https";
  std::string host = request.url.hostname();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const INTERNET_PORT port =
      request.url.port_number().value_or(secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  const std::string target = request.url.pathname() + request.url.search();

  Handle connection(WinHttpConnect(session_.value, widen_bytes(host).c_str(), port, 0));
  if (connection.value == nullptr) return send_failure(GetLastError());

  // The target is already percent-encoded by our URL serialiser; WinHTTP
  // must send it byte for byte.
  const DWORD open_flags =
      (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  Handle req(WinHttpOpenRequest(connection.value, widen_bytes(request.method).c_str(), widen_bytes(target).c_str(),
                                nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, open_flags));
  if (req.value == nullptr) return send_failure(GetLastError());

  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(req.value, WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy, sizeof redirect_policy)) {
    return send_failure(GetLastError());
  }

  int left = budget_left_ms();
  if (left < 0) return timed_out(HttpError::Stage::Send);
  if (!WinHttpSetTimeouts(req.value, left, left, left, receive_ms(left))) return send_failure(GetLastError());
  // The wait for the head has a limit of its own, which the receive
  // time-out above does not set everywhere.
  if (waits_bounded) {
    int head_wait = receive_ms(left);
    WinHttpSetOption(req.value, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait, sizeof head_wait);
  }

  for (const Header& header : request.headers) {
    const std::wstring line = widen_bytes(header.name + ": " + header.value);
    if (!WinHttpAddRequestHeaders(req.value, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return send_failure(GetLastError());
    }
  }

  if (!WinHttpSendRequest(req.value, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    const DWORD code = GetLastError();
    return is_timeout(code) && request.timeout ? timed_out(HttpError::Stage::Send) : send_failure(code);
  }
  if (!WinHttpReceiveResponse(req.value, nullptr)) {
    const DWORD code = GetLastError();
    return is_timeout(code) && waits_bounded ? receive_timed_out(HttpError::Stage::Send) : send_failure(code);
  }

  ResponseHead head;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(req.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    return send_failure(GetLastError());
  }
  head.status = static_cast<int>(status);

  DWORD raw_size = 0;
  WinHttpQueryHeaders(req.value, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &raw_size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && raw_size > 0) {
    std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(req.value, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &raw_size, WINHTTP_NO_HEADER_INDEX)) {
      return send_failure(GetLastError());
    }
    raw.resize(raw_size / sizeof(wchar_t));
    head.headers = parse_raw_headers(narrow_units(raw));
  }

  const auto handler_failure = [](const std::exception& e) {
    return std::unexpected(HttpError{HttpError::Stage::Body, e.what()});
  };
  try {
    if (on_head && !on_head(head)) return {};
  } catch (const std::exception& e) {
    return handler_failure(e);
  }

  // A connection that closes before the announced length has been read is a
  // broken body; WinHTTP may report that as a plain end of data.
  const std::optional<std::uint64_t> announced = announced_body_length(request.method, head);
  // WinHTTP frames a body by its own reading of Content-Length and has no
  // way to be told to read to the end of the connection instead. When the
  // header is there but is not a number, the body has no length for us and
  // runs to the end of the connection; WinHTTP may still stop at whatever it
  // made of the text. Where it did, the end of data says nothing about the
  // end of the body, so that end is reported as the failure it may be
  // rather than handed on as a whole body.
  std::optional<std::uint64_t> winhttp_length;
  if (!announced && find_header(head.headers, "Content-Length") && !find_header(head.headers, "Transfer-Encoding")) {
    DWORD length = 0;
    DWORD length_size = sizeof length;
    if (WinHttpQueryHeaders(req.value, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &length_size, WINHTTP_NO_HEADER_INDEX)) {
      winhttp_length = length;
    }
  }
  std::uint64_t received = 0;
  std::vector<std::uint8_t> buffer(read_buffer_bytes);
  for (;;) {
    // Between reads only: a read the server leaves waiting is not broken off.
    if (request.stop_requested && request.stop_requested()) return {};
    if (waits_bounded) {
      left = budget_left_ms();
      if (left < 0) return timed_out(HttpError::Stage::Body);
      int receive = receive_ms(left);
      WinHttpSetOption(req.value, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    }
    // Never past the announced length: whatever follows is not this body.
    DWORD wanted = static_cast<DWORD>(buffer.size());
    if (announced) {
      if (received == *announced) return {};
      wanted = static_cast<DWORD>(std::min<std::uint64_t>(wanted, *announced - received));
    }
    // What has arrived, once something has: a read asked for more may wait
    // to fill it, and the caller would hear of a slow body only in large
    // gathered pieces, late. Nothing available is the end of the body.
    const auto read_failure = [&](DWORD code) {
      if (is_timeout(code) && waits_bounded) return receive_timed_out(HttpError::Stage::Body);
      return std::unexpected(HttpError{HttpError::Stage::Body, describe_error(code)});
    };
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req.value, &available)) return read_failure(GetLastError());
    if (available > 0) wanted = std::min(wanted, available);
    DWORD read = 0;
    if (!WinHttpReadData(req.value, buffer.data(), wanted, &read)) return read_failure(GetLastError());
    if (read == 0) {
      if (announced && received < *announced) {
        return std::unexpected(HttpError{HttpError::Stage::Body, "the connection closed after " +
                                                                     std::to_string(received) + " of " +
                                                                     std::to_string(*announced) + " body bytes"});
      }
      if (winhttp_length && received == *winhttp_length) {
        return std::unexpected(HttpError{
            HttpError::Stage::Body,
            "the Content-Length \"" + std::string(*find_header(head.headers, "Content-Length")) +
                "\" is not a number; WinHTTP ended the body at its own reading of it (" + std::to_string(received) +
                " bytes), not at the end of the connection, so the body may be incomplete"});
      }
      return {};
    }
    received += read;
    try {
      if (on_chunk && !on_chunk(std::span<const std::uint8_t>(buffer.data(), read))) return {};
    } catch (const std::exception& e) {
      return handler_failure(e);
    }
  }
}

}  // namespace

std::expected<std::unique_ptr<Transport>, HttpError> make_system_transport() {
  // The automatic proxy mode (Windows 8.1 and later) follows the system's
  // proxy settings including auto-configuration; older systems only know the
  // configured default proxy. No agent is named here: the caller's
  // User-Agent header is the only one sent.
  HINTERNET session =
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    session =
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session == nullptr)
    return std::unexpected(
        HttpError{HttpError::Stage::Setup, "cannot set up WinHTTP: " + describe_error(GetLastError())});
  return std::make_unique<WinHttpTransport>(session);
}

}  // namespace tirvon::net
