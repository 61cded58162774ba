// The Windows backend: WinHTTP with the system's proxy configuration and the
// operating system's certificate store. WinHTTP's own redirect handling is
// switched off and it is never asked to decompress, so the portable client
// above sees every answer exactly as the server sent it.

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/body_accounting.hpp"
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

// A WinHTTP step time-out from the accounting's limit: 0 is WinHTTP's "no
// limit", so a spent limit is the shortest wait instead.
int step_ms(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return 0;
  return static_cast<int>(std::clamp<long long>(limit->count(), 1, INT_MAX));
}

// A step that failed: its own time-out is the wait it was given running out,
// anything else the system's error.
void step_failed(BodyAccounting& account, DWORD code, Wait wait) {
  if (is_timeout(code) && account.bounded(wait)) {
    account.timed_out(wait);
  } else {
    account.failed(describe_error(code));
  }
}

// Whether the connection under a request is open yet, as WinHTTP reports it;
// a time-out before that is the connection attempt's.
struct ConnectionState {
  bool connected = false;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER && context != 0) {
    reinterpret_cast<ConnectionState*>(context)->connected = true;
  }
}

// Opens the request for `request.url`: the connection handle, the request
// handle with our redirect policy, and the caller's headers. An error code on
// failure.
std::expected<void, DWORD> open_request(HINTERNET session, const Request& request, Handle& connection, Handle& req) {
  const bool secure = request.url.scheme() == "https";
  std::string host = request.url.hostname();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const INTERNET_PORT port =
      request.url.port_number().value_or(secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  const std::string target = request.url.pathname() + request.url.search();

  connection.value = WinHttpConnect(session, widen_bytes(host).c_str(), port, 0);
  if (connection.value == nullptr) return std::unexpected(GetLastError());
  // The target is already percent-encoded by our URL serialiser; WinHTTP
  // must send it byte for byte.
  const DWORD open_flags =
      (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  req.value = WinHttpOpenRequest(connection.value, widen_bytes(request.method).c_str(), widen_bytes(target).c_str(),
                                 nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, open_flags);
  if (req.value == nullptr) return std::unexpected(GetLastError());

  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(req.value, WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy, sizeof redirect_policy)) {
    return std::unexpected(GetLastError());
  }
  for (const Header& header : request.headers) {
    const std::wstring line = widen_bytes(header.name + ": " + header.value);
    if (!WinHttpAddRequestHeaders(req.value, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return std::unexpected(GetLastError());
    }
  }
  WinHttpSetStatusCallback(req.value, &on_status, WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER, 0);
  return {};
}

// WinHTTP bounds each step, not the request: each gets the time left of the
// budget, cut to the connect limit for opening the connection and to the
// stall limit for every wait on the other side.
std::expected<void, DWORD> set_timeouts(HINTERNET req, BodyAccounting& account) {
  const int connect = step_ms(account.wait_limit(Wait::Connect));
  int server = step_ms(account.wait_limit(Wait::Server));
  if (!WinHttpSetTimeouts(req, connect, connect, server, server)) return std::unexpected(GetLastError());
  // The wait for the head has a limit of its own, which the receive
  // time-out above does not set everywhere.
  if (server != 0) WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &server, sizeof server);
  return {};
}

std::string describe_address(const SOCKADDR_STORAGE& address) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    const auto* b = reinterpret_cast<const unsigned char*>(&v4.sin_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]) +
           ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    const auto* b = reinterpret_cast<const unsigned char*>(&v6.sin6_addr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "[";
    for (int i = 0; i < 16; i += 2) {
      if (i > 0) text += ':';
      const unsigned group = (static_cast<unsigned>(b[i]) << 8) | b[i + 1];
      bool leading = true;
      for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (group >> shift) & 0xF;
        if (leading && digit == 0 && shift > 0) continue;
        leading = false;
        text += hex[digit];
      }
    }
    return text + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  return {};
}

// What answered 407: the far end of the request's connection.
ProxyRefusal proxy_refusal(HINTERNET req, DWORD schemes, std::optional<DWORD> tried) {
  static constexpr std::pair<DWORD, const char*> names[] = {
      {WINHTTP_AUTH_SCHEME_BASIC, "Basic"},         {WINHTTP_AUTH_SCHEME_DIGEST, "Digest"},
      {WINHTTP_AUTH_SCHEME_NEGOTIATE, "Negotiate"}, {WINHTTP_AUTH_SCHEME_NTLM, "NTLM"},
      {WINHTTP_AUTH_SCHEME_PASSPORT, "Passport"},
  };
  ProxyRefusal refusal;
  refusal.offered = "Negotiate or NTLM";
  WINHTTP_CONNECTION_INFO info{};
  info.cbSize = sizeof info;
  DWORD size = sizeof info;
  if (WinHttpQueryOption(req, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) {
    refusal.proxy = describe_address(info.RemoteAddress);
  }
  for (const auto& [bit, name] : names) {
    if ((schemes & bit) != 0) refusal.schemes.emplace_back(name);
    if (tried == bit) refusal.tried = name;
  }
  return refusal;
}

// Whether a 407 came from the proxy before any TLS with the server: then no
// server certificate has arrived. Only such a challenge is answered with the
// user's credentials; a server that answers 407 itself, or anything on the
// path of a plain http request, never gets them.
bool challenged_before_tunnel(HINTERNET req, const Request& request) {
  if (request.url.scheme() != "https") return false;
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof certificate;
  if (WinHttpQueryOption(req, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) && certificate != nullptr) {
    CertFreeCertificateContext(certificate);
    return false;
  }
  return true;
}

// Sends the request and waits for the head. A proxy that asks for Negotiate
// or NTLM is answered once with the logged-on user's credentials; a proxy
// that still refuses, or asks for anything else, ends the exchange. False
// once the exchange has ended.
bool send_request(HINTERNET req, const Request& request, BodyAccounting& account) {
  ConnectionState state;
  std::optional<DWORD> tried;
  for (;;) {
    if (account.budget_spent()) {
      account.out_of_time();
      return false;
    }
    if (auto set = set_timeouts(req, account); !set) {
      account.failed(describe_error(set.error()));
      return false;
    }
    if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&state))) {
      step_failed(account, GetLastError(), state.connected ? Wait::Server : Wait::Connect);
      return false;
    }
    if (!WinHttpReceiveResponse(req, nullptr)) {
      step_failed(account, GetLastError(), Wait::Server);
      return false;
    }
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
      account.failed(describe_error(GetLastError()));
      return false;
    }
    if (status != 407) return true;

    DWORD schemes = 0, first = 0, target = 0;
    WinHttpQueryAuthSchemes(req, &schemes, &first, &target);
    const DWORD scheme = (schemes & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0 ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                         : (schemes & WINHTTP_AUTH_SCHEME_NTLM) != 0    ? WINHTTP_AUTH_SCHEME_NTLM
                                                                        : 0;
    if (tried || scheme == 0 || !challenged_before_tunnel(req, request)) {
      account.proxy_refused(proxy_refusal(req, schemes, tried));
      return false;
    }
    // The default policy gives the user's credentials to intranet hosts
    // only; this proxy is the one the system's settings chose.
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(req, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
    if (!WinHttpSetCredentials(req, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr)) {
      account.proxy_refused(proxy_refusal(req, schemes, std::nullopt));
      return false;
    }
    tried = scheme;
  }
}

ResponseHead read_head(HINTERNET req, BodyAccounting& account) {
  ResponseHead head;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                      &status_size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  DWORD raw_size = 0;
  WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &raw_size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && raw_size > 0) {
    std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &raw_size,
                             WINHTTP_NO_HEADER_INDEX)) {
      account.failed(describe_error(GetLastError()));
      return head;
    }
    raw.resize(raw_size / sizeof(wchar_t));
    head.headers = parse_raw_headers(narrow_units(raw));
  }
  return head;
}

// WinHTTP frames a body by its own reading of Content-Length and has no way
// to be told to read to the end of the connection instead. When the header
// is there but is not a number, the body has no length for us and runs to
// the end of the connection; WinHTTP may still stop at whatever it made of
// the text, and where it did, the end of data says nothing about the end of
// the body. That length, when it is one.
std::optional<std::uint64_t> winhttp_own_length(HINTERNET req, const ResponseHead& head,
                                                const BodyAccounting& account) {
  if (account.announced() || !find_header(head.headers, "Content-Length") ||
      find_header(head.headers, "Transfer-Encoding")) {
    return std::nullopt;
  }
  DWORD length = 0;
  DWORD length_size = sizeof length;
  if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &length, &length_size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  return length;
}

void read_body(HINTERNET req, const ResponseHead& head, BodyAccounting& account) {
  const std::optional<std::uint64_t> own_length = winhttp_own_length(req, head, account);
  std::vector<std::uint8_t> buffer(read_buffer_bytes);
  // Between reads only: a read the server leaves waiting is not broken off.
  while (!account.poll()) {
    if (account.budget_spent()) return account.out_of_time();
    if (int receive = step_ms(account.wait_limit(Wait::Server)); receive != 0) {
      WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    }
    // What has arrived, once something has: a read asked for more may wait
    // to fill it, and the caller would hear of a slow body only in large
    // gathered pieces, late. Nothing available is the end of the body.
    auto wanted = static_cast<DWORD>(account.room(buffer.size()));
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req, &available)) return step_failed(account, GetLastError(), Wait::Server);
    if (available > 0) wanted = std::min(wanted, available);
    DWORD read = 0;
    if (!WinHttpReadData(req, buffer.data(), wanted, &read)) return step_failed(account, GetLastError(), Wait::Server);
    if (read == 0) {
      if (own_length && account.received() == *own_length) {
        account.failed("the Content-Length \"" + std::string(*find_header(head.headers, "Content-Length")) +
                       "\" is not a number; WinHTTP ended the body at its own reading of it (" +
                       std::to_string(account.received()) +
                       " bytes), not at the end of the connection, so the body may be incomplete");
      }
      return;  // the accounting tells a body that ended short
    }
    account.body(std::span<const std::uint8_t>(buffer.data(), read));
  }
}

class WinHttpTransport final : public Transport {
 public:
  explicit WinHttpTransport(HINTERNET session) : session_(session) {}

  std::expected<void, HttpError> exchange(const Request& request, const HeadHandler& on_head,
                                          const ChunkHandler& on_chunk) override {
    BodyAccounting account(request, on_head, on_chunk);
    Handle connection;
    Handle req;
    if (auto opened = open_request(session_.value, request, connection, req); !opened) {
      account.failed(describe_error(opened.error()));
    } else if (send_request(req.value, request, account)) {
      const ResponseHead head = read_head(req.value, account);
      if (!account.ended() && account.head(head)) read_body(req.value, head, account);
    }
    return account.result();
  }

 private:
  Handle session_;
};

}  // namespace

std::expected<std::unique_ptr<Transport>, HttpError> open_system_transport(const TransportOptions& options) {
  // The automatic proxy mode (Windows 8.1 and later) follows the system's
  // proxy settings including auto-configuration; older systems only know the
  // configured default proxy. The agent is the User-Agent of the tunnel
  // request to a proxy and of a request that names none itself; a caller's
  // own User-Agent header replaces it towards the server.
  const std::wstring agent = widen_bytes(options.agent);
  const wchar_t* name = agent.empty() ? nullptr : agent.c_str();
  HINTERNET session = nullptr;
  if (options.proxy) {
    session = WinHttpOpen(name, WINHTTP_ACCESS_TYPE_NAMED_PROXY, widen_bytes(*options.proxy).c_str(),
                          WINHTTP_NO_PROXY_BYPASS, 0);
  } else {
    session = WinHttpOpen(name, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session == nullptr && !options.proxy) {
    session = WinHttpOpen(name, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session == nullptr)
    return std::unexpected(
        HttpError{HttpError::Stage::Setup, "cannot set up WinHTTP: " + describe_error(GetLastError())});
  return std::make_unique<WinHttpTransport>(session);
}

}  // namespace tirvon::net
