/*
 * Decides whether this start becomes the running copy or is passed to the one already there.
 * claim_profile_folder tries the lock without blocking; with it, hold() opens the socket and
 * returns a SocketHold, and without it, hand_over() talks to the holder. A declined or unanswered
 * connection leads to another round until the deadline. SocketHold serves callers one by one on
 * its own thread, which a pipe wakes when the hold is destroyed. The socket file is replaced or
 * removed only while the lock is held, because the lock alone tells whose file it is.
 */
#include "platform/posix/single_instance_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/private_folder.hpp"

namespace tirvon::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* lock_name = "instance.lock";
constexpr const char* socket_name = "instance.socket";
// The final space belongs to the word: "present abc" gives the token "abc" from offset 8, and a
// start without a token still sends "present " and matches.
constexpr std::string_view request_word = "present ";
constexpr std::string_view answer_line = "taken\n";
constexpr std::string_view declined_line = "ending\n";
// A request is one short line; a longer one is not a start of ours.
constexpr std::size_t longest_request = 4096;
// The running copy serves one caller at a time: one that connects and says
// nothing is dropped after this long, so it cannot hold up the next start.
constexpr std::chrono::milliseconds caller_wait{2000};
// Between tries while the holder of the lock does not listen yet.
constexpr std::chrono::milliseconds retry_pause{50};

std::string system_reason(int error) { return std::error_code(error, std::generic_category()).message(); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left at -1, so a descriptor has one owner and is closed once.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The socket's address. A socket path holds at most 107 bytes; a deeper
// profile folder is reached through this process's own handle on it.
class SocketAddress {
 public:
  static std::expected<SocketAddress, std::string> in(const std::filesystem::path& folder) {
    SocketAddress address;
    std::string path = (folder / socket_name).string();
    // The terminating zero needs a byte too: with 108 bytes in sun_path, a path of 107 still fits
    // and one of 108 goes through the handle.
    if (path.size() >= sizeof(address.address_.sun_path)) {
      address.folder_ = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!address.folder_) {
        return std::unexpected("The profile folder " + folder.string() + " cannot be opened: " + system_reason(errno));
      }
      // With descriptor 7 this is "/proc/self/fd/7/instance.socket", 31 bytes however deep the
      // folder is. It resolves only while folder_ stays open, so the handle lives in the address;
      // a move keeps its number.
      path = "/proc/self/fd/" + std::to_string(address.folder_.get()) + "/" + socket_name;
    }
    address.address_.sun_family = AF_UNIX;
    std::memcpy(address.address_.sun_path, path.c_str(), path.size() + 1);
    return address;
  }

  [[nodiscard]] const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  [[nodiscard]] socklen_t size() const { return sizeof(address_); }
  [[nodiscard]] const char* path() const { return address_.sun_path; }

 private:
  sockaddr_un address_{};
  Fd folder_;
};

// A send may take only part of the text, so the rest is sent in the next round. MSG_NOSIGNAL turns
// a peer that has closed into a false result; without it SIGPIPE could end the process.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// One line up to its '\n', without it; nothing when the peer stops first,
// the wait set on the socket runs out, or the line is too long.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char chunk[256];
  while (line.size() <= longest_request) {
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    line.append(chunk, static_cast<std::size_t>(got));
    if (const auto end = line.find('\n'); end != std::string::npos) {
      // Whatever came after the line end is dropped, since a connection carries one line each way.
      line.resize(end);
      return line;
    }
  }
  return std::nullopt;
}

void wait_on_reads(int fd, std::chrono::milliseconds wait) {
  // A zero SO_RCVTIMEO means waiting forever, so the wait is at least 1 ms, even when the time
  // left is already negative. 1500 ms becomes 1 s and 500000 µs.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::max(wait, std::chrono::milliseconds(1)));
  timeval limit{static_cast<time_t>(micros.count() / 1000000), static_cast<suseconds_t>(micros.count() % 1000000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

// A token is the desktop's short printable text; anything else is dropped
// rather than handed on to the window system.
bool is_token(std::string_view text) {
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8, from counting as negative where char is
    // signed. Space and '\n' are refused, so a token cannot end the request line early; an empty
    // text passes.
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;
  }
  return true;
}

class SocketHold final : public InstanceHold {
 public:
  // Takes over every descriptor but starts no thread: start() does that once the object is
  // complete, and the thread keeps using `this`.
  SocketHold(Fd lock, Fd listener, SocketAddress address, Fd wake_read, Fd wake_write,
             InstanceRequestHandler on_request)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        address_(std::move(address)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        on_request_(std::move(on_request)) {}

  // The join waits for a caller being served, including its on_request_ call. The hold must
  // therefore not be destroyed from inside that handler, which runs on the very thread being
  // joined.
  ~SocketHold() override {
    if (thread_.joinable()) {
      const char stop = 's';
      // The byte's value does not matter; listen() ends as soon as the pipe has anything to
      // report.
      while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    // The socket file goes while the lock is still held, so it never
    // removes the socket of a copy that started after this one.
    ::unlink(address_.path());
    listener_.reset();
    lock_.reset();
  }

  [[nodiscard]] std::expected<void, std::string> start() {
    try {
      thread_ = std::thread([this] { listen(); });
    } catch (const std::system_error& error) {
      // No thread is joinable now, so the destructor skips the wake-up and just removes the socket
      // file and frees the lock.
      return std::unexpected(std::string("The instance listener cannot start: ") + error.what());
    }
    return {};
  }

 private:
  void listen() {
    pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a stop wins over a caller that is waiting at the same
      // moment.
      if (watched[1].revents != 0) return;
      // A failed accept gives an empty Fd, which serve() ignores, and the loop goes on.
      if ((watched[0].revents & POLLIN) != 0) serve(Fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)));
    }
  }

  // Each return closes the connection. A caller that has sent its request and gets no answer line
  // reports an error instead of trying again; only "ending" asks it to retry.
  void serve(Fd caller) {
    if (!caller) return;
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(caller.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) return;
    wait_on_reads(caller.get(), caller_wait);
    const auto line = read_line(caller.get());
    if (!line || !line->starts_with(request_word)) return;
    InstanceHandOver hand_over;
    const std::string_view token = std::string_view(*line).substr(request_word.size());
    // A refused token costs only the token: the start is still handed over, with none.
    if (is_token(token)) hand_over.activation_token = token;
    // An empty handler counts as declining.
    const bool taken = on_request_ && on_request_(hand_over);
    write_all(caller.get(), taken ? answer_line : declined_line);
  }

  // The flock belongs to this open file, so closing it gives the profile up to the next start.
  Fd lock_;
  Fd listener_;
  SocketAddress address_;
  Fd wake_read_;
  Fd wake_write_;
  InstanceRequestHandler on_request_;
  std::thread thread_;
};

// Holds the lock already: listens on a fresh socket. A socket file left by a
// copy that ended without removing it answers nobody and is replaced.
std::expected<InstanceClaim, InstanceClaimError> hold(const std::filesystem::path& folder, Fd lock,
                                                      SocketAddress address, InstanceRequestHandler on_request) {
  // Reads errno when called, so it must come straight after the call that failed.
  const auto failed = [&](const char* what) {
    return std::unexpected(InstanceClaimError{
        true, "The instance socket in " + folder.string() + " cannot " + what + ": " + system_reason(errno)});
  };
  // bind refuses a name that exists. ENOENT is the usual case, after a copy that removed its file.
  if (::unlink(address.path()) != 0 && errno != ENOENT) return failed("be replaced");
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return failed("be made");
  // The file exists from here on, but a connect before listen() is refused, which hand_over()
  // takes as a reason to retry.
  if (::bind(listener.get(), address.get(), address.size()) != 0) return failed("be bound");
  if (::listen(listener.get(), 8) != 0) return failed("listen");
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return failed("get a wake-up pipe");
  auto held = std::make_unique<SocketHold>(std::move(lock), std::move(listener), std::move(address), Fd(wake[0]),
                                           Fd(wake[1]), std::move(on_request));
  // On failure `held` is destroyed on return, taking the socket file and the lock with it.
  if (auto started = held->start(); !started) return std::unexpected(InstanceClaimError{true, started.error()});
  InstanceClaim claim;
  claim.hold = std::move(held);
  return claim;
}

// True once the running copy took the start; false when nobody listens or
// the copy declined (the holder is still starting, or just ending).
std::expected<bool, InstanceClaimError> hand_over(const std::filesystem::path& folder, const SocketAddress& address,
                                                  const InstanceHandOver& this_start, Clock::time_point deadline) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket)
    return std::unexpected(InstanceClaimError{true, "A local socket cannot be made: " + system_reason(errno)});
  if (::connect(socket.get(), address.get(), address.size()) != 0) {
    // ENOENT means the holder has not bound its socket yet or has just removed it; ECONNREFUSED
    // means the file is there but nobody listens on it.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) return false;
    return std::unexpected(InstanceClaimError{false, "The copy of ERP Tirvon+ that runs over " + folder.string() +
                                                         " cannot be reached: " + system_reason(errno)});
  }
  const std::string token = is_token(this_start.activation_token) ? this_start.activation_token : std::string();
  wait_on_reads(socket.get(), std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  if (!write_all(socket.get(), std::string(request_word) + token + "\n")) return false;
  const auto answer = read_line(socket.get());
  // read_line removed the '\n', so it is put back before comparing with the constant.
  if (answer && *answer + "\n" == answer_line) return true;
  if (answer && *answer + "\n" == declined_line) return false;
  return std::unexpected(InstanceClaimError{
      false, "The copy of ERP Tirvon+ that runs over " + folder.string() + " did not take this start over"});
}

}  // namespace

std::expected<InstanceClaim, InstanceClaimError> claim_profile_folder(const std::filesystem::path& folder,
                                                                      const InstanceHandOver& this_start,
                                                                      InstanceRequestHandler on_request,
                                                                      std::chrono::milliseconds patience) {
  const auto cannot_guard = [](std::string message) {
    return std::unexpected(InstanceClaimError{true, std::move(message)});
  };
  if (auto made = make_private_folder(folder); !made) return cannot_guard(made.error());
  auto address = SocketAddress::in(folder);
  if (!address) return cannot_guard(address.error());
  const auto lock_path = folder / lock_name;
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // O_NOFOLLOW makes a link under this name an error. The lock file is never removed: otherwise
    // two copies could each lock a different file of the same name.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
      return cannot_guard("The instance lock " + lock_path.string() + " cannot be opened: " + system_reason(errno));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
      return hold(folder, std::move(lock), std::move(*address), on_request);
    // EWOULDBLOCK means another copy has the lock; an interrupted try is treated the same way and
    // comes round again.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return cannot_guard("The instance lock " + lock_path.string() + " cannot be taken: " + system_reason(errno));
    }
    lock.reset();
    auto handed = hand_over(folder, *address, this_start, deadline);
    if (!handed) return std::unexpected(handed.error());
    if (*handed) return InstanceClaim{.handed_over = true, .hold = nullptr};
    // Checked after a full try, so even zero patience makes one. With 120 ms and quick tries, they
    // come at about 0, 50, 100 and 150 ms, and the last gives up.
    if (Clock::now() >= deadline) {
      return std::unexpected(InstanceClaimError{
          false, "A copy of ERP Tirvon+ runs over " + folder.string() + " but does not listen for later starts"});
    }
    std::this_thread::sleep_for(retry_pause);
  }
}

}  // namespace tirvon::platform
