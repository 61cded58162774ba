// The Linux backend: libcurl with its system configuration (the
// distribution's trusted roots, proxies from the usual environment
// variables). Redirects, content codings and Accept-Encoding are all left
// off here; the portable client above decides those.
//
// libcurl is loaded when the first transport is made, not with the program,
// and unloaded again when the last one goes. It brings a TLS stack and
// protocol libraries of its own: binding them beside the web engine's
// hundred-odd libraries costs the window tens of milliseconds at start, and
// keeping them costs the rest of the run megabytes, while the program makes
// requests only around an update (the check at start, then the download).

#include <curl/curl.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/body_accounting.hpp"
#include "net/transport.hpp"

namespace tirvon::net {
namespace {

// The libcurl functions this backend calls, from the library loaded at run time.
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_global_cleanup) global_cleanup;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// libcurl's ABI name, unchanged since version 7.16.
constexpr const char* curl_library = "libcurl.so.4";

// What is loaded, and by how many transports it is in use; under curl_mutex.
std::mutex curl_mutex;
CurlApi loaded_curl;
void* curl_library_handle = nullptr;
std::size_t transports_alive = 0;
// Set when an exchange ended before its name lookup finished: a lookup
// thread of curl's may then still be running in the library, which must not
// be unmapped under it.
bool curl_must_stay = false;

// Loads the library and sets it up; the text says why it failed.
std::expected<void, std::string> load_curl() {
  void* library = dlopen(curl_library, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return std::unexpected(std::string("cannot load ") + curl_library + ": " + (why ? why : "unknown error"));
  }
  CurlApi api;
  bool complete = true;
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    if (function == nullptr) complete = false;
  };
  bind(api.global_init, "curl_global_init");
  bind(api.global_cleanup, "curl_global_cleanup");
  bind(api.easy_init, "curl_easy_init");
  bind(api.easy_cleanup, "curl_easy_cleanup");
  bind(api.easy_reset, "curl_easy_reset");
  bind(api.easy_setopt, "curl_easy_setopt");
  bind(api.easy_perform, "curl_easy_perform");
  bind(api.easy_getinfo, "curl_easy_getinfo");
  bind(api.easy_strerror, "curl_easy_strerror");
  bind(api.slist_append, "curl_slist_append");
  bind(api.slist_free_all, "curl_slist_free_all");
  if (!complete) {
    dlclose(library);
    return std::unexpected(std::string(curl_library) + " lacks a function this program calls");
  }
  // Process-wide set-up that is not thread-safe in older libcurl; nothing
  // else in the process uses libcurl, and curl_mutex serialises it here.
  if (const CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    std::string why = std::string("cannot set up libcurl: ") + api.easy_strerror(code);
    dlclose(library);
    return std::unexpected(std::move(why));
  }
  loaded_curl = api;
  curl_library_handle = library;
  return {};
}

// A transport's claim on the loaded library.
std::expected<void, std::string> acquire_curl() {
  const std::lock_guard lock(curl_mutex);
  if (curl_library_handle == nullptr) {
    if (auto loaded = load_curl(); !loaded) return loaded;
  }
  ++transports_alive;
  return {};
}

// Keeps the library loaded for the rest of the run.
void keep_curl_loaded() {
  const std::lock_guard lock(curl_mutex);
  curl_must_stay = true;
}

void release_curl() {
  const std::lock_guard lock(curl_mutex);
  if (--transports_alive > 0 || curl_must_stay) return;
  loaded_curl.global_cleanup();
  dlclose(curl_library_handle);
  curl_library_handle = nullptr;
  loaded_curl = {};
  // What the exchanges and the unloaded libraries freed stays in the heaps
  // for reuse until the allocator is asked to give it back; the program may
  // run on for hours without another request.
  malloc_trim(0);
}

// Only called while a transport holds the library.
const CurlApi& curl() { return loaded_curl; }

// Bodies arrive in pieces of up to this size; large pieces keep a big
// download from paying per-call overhead thousands of times per second.
constexpr long receive_buffer_bytes = 256 * 1024;

// The schemes a proxy's challenge named, as curl read them.
std::vector<std::string> scheme_names(long mask) {
  std::vector<std::string> names;
  const auto add = [&](unsigned long bit, const char* name) {
    if ((static_cast<unsigned long>(mask) & bit) != 0) names.emplace_back(name);
  };
  add(CURLAUTH_BASIC, "Basic");
  add(CURLAUTH_DIGEST, "Digest");
  add(CURLAUTH_NEGOTIATE, "Negotiate");
  add(CURLAUTH_NTLM, "NTLM");
  add(CURLAUTH_BEARER, "Bearer");
  return names;
}

class CurlTransport final : public Transport {
 public:
  // Takes over the handle and the claim on the library that made it.
  CurlTransport(CURL* handle, TransportOptions options) : handle_(handle), options_(std::move(options)) {}
  ~CurlTransport() override {
    curl().easy_cleanup(handle_);
    release_curl();
  }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  std::expected<void, HttpError> exchange(const Request& request, const HeadHandler& on_head,
                                          const ChunkHandler& on_chunk) override;

 private:
  // Per-exchange state the callbacks write to.
  struct Exchange {
    CURL* handle = nullptr;
    BodyAccounting* account = nullptr;
    ResponseHead head;
    bool in_head = false;  // a status line has been seen, its blank line not yet
  };

  static size_t on_header_line(char* data, size_t size, size_t count, void* user);
  static size_t on_body(char* data, size_t size, size_t count, void* user);
  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Sets the request up on the handle; false when its header list cannot be made.
  bool prepare(const Request& request, const std::string& url, Exchange& ex, char* error_text,
               curl_slist*& header_list);

  CURL* handle_;
  TransportOptions options_;
  std::string proxy_url_;  // curl keeps the pointer, not the text
};

// Refused by the proxy the connection went to; curl keeps no name for it
// beyond the address it connected to.
ProxyRefusal proxy_refusal(CURL* handle) {
  ProxyRefusal refusal;
  char* address = nullptr;
  long port = 0;
  if (curl().easy_getinfo(handle, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address != nullptr &&
      *address != '\0') {
    const std::string host(address);
    const bool v6 = host.find(':') != std::string::npos;
    refusal.proxy = v6 ? "[" + host + "]" : host;
    if (curl().easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK && port > 0) {
      refusal.proxy += ":" + std::to_string(port);
    }
  }
  long schemes = 0;
  curl().easy_getinfo(handle, CURLINFO_PROXYAUTH_AVAIL, &schemes);
  refusal.schemes = scheme_names(schemes);
  return refusal;
}

size_t CurlTransport::on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  // Trailer fields of a chunked body come through here too, after the head.
  if (ex.account->head_seen()) return length;

  std::string_view line(data, length);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    ex.head = ResponseHead{};
    ex.in_head = true;
    return length;
  }
  if (!ex.in_head) return length;
  if (!line.empty()) {
    append_field_line(ex.head.headers, line);
    return length;
  }

  ex.in_head = false;
  long status = 0;
  curl().easy_getinfo(ex.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // interim; the real head follows
  // A proxy on the way to a plain http server answers in the response itself.
  if (status == 407) {
    ex.account->proxy_refused(proxy_refusal(ex.handle));
    return 0;
  }
  ex.head.status = static_cast<int>(status);
  // Any count but the line's makes curl end the transfer.
  return ex.account->head(ex.head) ? length : 0;
}

size_t CurlTransport::on_body(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (!ex.account->head_seen()) return length;
  // A short count ends the transfer.
  return ex.account->body(std::span(reinterpret_cast<const std::uint8_t*>(data), length)) ? length : 0;
}

// curl asks this about once a second even while no byte arrives, which is
// what lets a stop request, the connect limit and the stall limit end a
// transfer that waits.
int CurlTransport::on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
  auto& ex = *static_cast<Exchange*>(user);
  long head_bytes = 0;
  curl().easy_getinfo(ex.handle, CURLINFO_HEADER_SIZE, &head_bytes);
  curl_off_t connect_time = 0;
  curl().easy_getinfo(ex.handle, CURLINFO_CONNECT_TIME_T, &connect_time);
  const BodyAccounting::Progress progress{
      .connected = connect_time > 0,
      .bytes = static_cast<std::uint64_t>(downloaded) + static_cast<std::uint64_t>(head_bytes),
  };
  return ex.account->poll(progress) ? 1 : 0;  // non-zero aborts the transfer
}

bool CurlTransport::prepare(const Request& request, const std::string& url, Exchange& ex, char* error_text,
                            curl_slist*& header_list) {
  curl().easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl().easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text);
  curl().easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
  // CURLOPT_ACCEPT_ENCODING stays unset, so no Accept-Encoding goes out; and
  // whatever coding a server applies anyway reaches the caller untouched.
  curl().easy_setopt(handle_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl().easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // curl would refuse a whole response over a malformed Content-Length; the
  // length is enforced above instead (body_length.hpp), as on Windows.
  curl().easy_setopt(handle_, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl().easy_setopt(handle_, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
  // curl's own connect limit would cover the TLS handshake as well and is a
  // time limit we never chose; the connect limit of the request is judged
  // on the progress reports instead, and without one the operating
  // system's connect attempt decides.
  curl().easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  if (const auto left = ex.account->budget_left()) {
    curl().easy_setopt(handle_, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left->count())));
  }
  // A request's own User-Agent header goes to the server instead; the tunnel
  // request to a proxy always carries this one.
  if (!options_.agent.empty()) curl().easy_setopt(handle_, CURLOPT_USERAGENT, options_.agent.c_str());
  if (options_.proxy) {
    proxy_url_ = "http://" + *options_.proxy;
    curl().easy_setopt(handle_, CURLOPT_PROXY, proxy_url_.c_str());
    curl().easy_setopt(handle_, CURLOPT_NOPROXY, "");
  }
  if (request.method == "HEAD") {
    curl().easy_setopt(handle_, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl().easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  bool failed_list = false;
  const auto append = [&](const std::string& line) {
    curl_slist* grown = curl().slist_append(header_list, line.c_str());
    if (grown == nullptr) failed_list = true;
    else header_list = grown;
  };
  for (const Header& header : request.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // curl would otherwise send "Accept: */*" of its own accord.
  if (!find_header(request.headers, "Accept")) append("Accept:");
  if (failed_list) return false;
  curl().easy_setopt(handle_, CURLOPT_HTTPHEADER, header_list);

  curl().easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlTransport::on_header_line);
  curl().easy_setopt(handle_, CURLOPT_HEADERDATA, &ex);
  curl().easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTransport::on_body);
  curl().easy_setopt(handle_, CURLOPT_WRITEDATA, &ex);
  if (request.stop_requested || request.stall_limit || request.connect_limit) {
    curl().easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlTransport::on_progress);
    curl().easy_setopt(handle_, CURLOPT_XFERINFODATA, &ex);
  }
  return true;
}

std::expected<void, HttpError> CurlTransport::exchange(const Request& request, const HeadHandler& on_head,
                                                       const ChunkHandler& on_chunk) {
  curl().easy_reset(handle_);
  BodyAccounting account(request, on_head, on_chunk);
  Exchange ex;
  ex.handle = handle_;
  ex.account = &account;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string url = request.url.serialize(/*exclude_fragment=*/true);
  curl_slist* header_list = nullptr;
  if (!prepare(request, url, ex, error_text, header_list)) {
    curl().slist_free_all(header_list);
    return std::unexpected(HttpError{HttpError::Stage::Send, "out of memory while preparing the request headers"});
  }

  const CURLcode code = curl().easy_perform(handle_);
  curl().easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
  curl().slist_free_all(header_list);
  if (code == CURLE_OK) return account.result();

  // Ended before the name lookup finished (stopped, timed out, or the name
  // not found): older libcurl leaves the lookup's thread running.
  curl_off_t lookup_microseconds = 0;
  if (curl().easy_getinfo(handle_, CURLINFO_NAMELOOKUP_TIME_T, &lookup_microseconds) != CURLE_OK ||
      lookup_microseconds == 0) {
    keep_curl_loaded();
  }
  long connect_status = 0;
  curl().easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  if (connect_status == 407) {
    account.proxy_refused(proxy_refusal(handle_));  // the tunnel to an https server was refused
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    // The only time limit curl is given; the connect and stall limits are
    // judged on its progress reports.
    account.out_of_time();
  } else {
    account.failed(error_text[0] != '\0' ? std::string(error_text) : std::string(curl().easy_strerror(code)));
  }
  return account.result();
}

}  // namespace

std::expected<std::unique_ptr<Transport>, HttpError> open_system_transport(const TransportOptions& options) {
  if (auto held = acquire_curl(); !held) return std::unexpected(HttpError{HttpError::Stage::Setup, held.error()});
  CURL* handle = curl().easy_init();
  if (handle == nullptr) {
    release_curl();
    return std::unexpected(HttpError{HttpError::Stage::Setup, "cannot set up libcurl: curl_easy_init failed"});
  }
  return std::make_unique<CurlTransport>(handle, options);
}

}  // namespace tirvon::net
