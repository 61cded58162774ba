// How the update download compares with the obvious pipeline of tools:
// download_and_install (download into memory, then verify) against
// `curl -o FILE` followed by `minisign -V` on that file, both fetching the
// same signed package from the same loopback server, once with a
// pre-hashed and once with a legacy signature. Prints the times, the
// peak resident memory of this process against the package size, and the
// ratios against their goals. It asserts nothing about time: the numbers
// are for people. A few rounds, peers and ours in turn, and their medians
// keep one busy moment of a shared machine from deciding the ratio.
//
//   download_bench [size-in-MiB] [rounds] [MiB/s]     (default 256, 5, unlimited)
//
// The pre-hashed digest is computed while the body arrives, on one core,
// so it keeps up only with a body that arrives no faster than one core
// hashes BLAKE2b-512; the benchmark prints both speeds. Loopback can be
// faster than that, and then what is left to hash after the last byte is
// the difference. The third argument caps the server's rate to see the
// overlap at the speed of a fast real link.
//
// The server is a child process forked before anything large is allocated,
// so this process's peak memory is the download's own. The peers' peaks
// come from their first round and include the few MiB this process held
// when it started them (a spawned child's peak starts from its parent's).

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sodium.h>

#include "bench_support.hpp"
#include "core/base64.hpp"
#include "update/download.hpp"

extern char** environ;

namespace {

using tirvon::bench::Clock;
using tirvon::bench::fail;
using tirvon::bench::median;
using tirvon::bench::seconds_since;
constexpr double mi_b = 1024.0 * 1024.0;

// An incompressible package: xorshift bytes, written in pieces so that this
// process never holds it.
void write_package(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot create " + path + ": " + std::strerror(errno));
  std::vector<std::uint64_t> block(128 * 1024);  // 1 MiB
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t written = 0; written < size;) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::size_t piece = std::min(size - written, block.size() * sizeof(std::uint64_t));
    if (::write(fd, block.data(), piece) != static_cast<ssize_t>(piece)) fail("cannot write the package");
    written += piece;
  }
  // Settled on disk, so write-back does not run during the measurements.
  ::fsync(fd);
  ::close(fd);
}

struct ChildRun {
  int exit_code = -1;
  double seconds = 0;
  double peak_mib = 0;
};

ChildRun run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) fail("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) fail("cannot wait for " + argv[0]);
  ChildRun result;
  result.seconds = seconds_since(start);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return result;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Serves `path` to every connection, whatever it asks for: the head, then
// the file straight from the page cache, at most `rate` bytes a second
// when `rate` is not zero.
void serve_forever(int listener, const std::string& path, std::size_t size, double rate) {
  const int file = ::open(path.c_str(), O_RDONLY);
  if (file < 0) _exit(2);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) +
      "\r\nConnection: close\r\n\r\n";
  for (;;) {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
      const auto start = Clock::now();
      off_t offset = 0;
      while (static_cast<std::size_t>(offset) < size) {
        std::size_t piece = size - static_cast<std::size_t>(offset);
        if (rate > 0) {
          // Ahead of the pace: wait until the bytes sent so far are due.
          const double due = static_cast<double>(offset) / rate - seconds_since(start);
          if (due > 0) ::usleep(static_cast<useconds_t>(due * 1e6));
          piece = std::min<std::size_t>(piece, 256 * 1024);
        }
        const ssize_t sent = ::sendfile(connection, file, &offset, piece);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
      }
    }
    ::shutdown(connection, SHUT_WR);
    while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(connection);
  }
}

// A listening socket on 127.0.0.1 and a child that serves the file on it.
std::pair<pid_t, std::uint16_t> start_server(const std::string& path, std::size_t size, double rate) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) fail("cannot create a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("cannot listen on loopback");
  }
  const pid_t child = ::fork();
  if (child < 0) fail("cannot fork the server");
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    serve_forever(listener, path, size, rate);
  }
  ::close(listener);
  return {child, ntohs(address.sin_port)};
}

std::string verdict(bool met) { return met ? "met" : "NOT met"; }

// Bytes a second one core hashes BLAKE2b-512, the pre-hashed digest, over
// the package read from the page cache in the download's piece size.
double blake2b_rate(const std::string& path, std::size_t size) {
  if (sodium_init() < 0) fail("libsodium cannot start");
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open " + path);
  std::vector<unsigned char> piece(16 * 1024);
  std::vector<unsigned char> digest(crypto_generichash_BYTES_MAX);
  double hashing = 0;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n <= 0) fail("cannot read " + path);
    const auto start = Clock::now();
    crypto_generichash_update(&state, piece.data(), static_cast<unsigned long long>(n));
    hashing += seconds_since(start);
    done += static_cast<std::size_t>(n);
  }
  crypto_generichash_final(&state, digest.data(), digest.size());
  ::close(fd);
  return static_cast<double>(size) / hashing;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) : 256;
  const std::size_t round_count = argc > 2 ? static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)) : 5;
  const double rate_mib = argc > 3 ? std::strtod(argv[3], nullptr) : 0;
  if (mib == 0 || round_count == 0 || rate_mib < 0) fail("usage: download_bench [size-in-MiB] [rounds] [MiB/s]");
  const std::size_t size = mib << 20;

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tirvon-download-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string package = (dir / "erp-1.0.4.msi").string();
  const std::string peer_copy = (dir / "peer-download.msi").string();
  const std::string keys = std::string(TIRVON_SOURCE_DIR) + "/tests/keys/";

  // The server first, while this process is still small: the fork copies
  // nothing worth mentioning, and the child's memory is not ours.
  write_package(package, size);
  const auto [server, port] = start_server(package, size, rate_mib * mi_b);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/erp-1.0.4.msi";

  // Both kinds of signature the release tool can make: pre-hashed (the
  // data signature covers the package's BLAKE2b-512 digest) and legacy
  // (it covers the package bytes themselves).
  struct Kind {
    const char* name;
    bool legacy;
    std::string signature_file;
    tirvon::update::ReleaseInfo release;
  };
  std::vector<Kind> kinds = {{"pre-hashed", false, package + ".minisig", {}},
                             {"legacy", true, package + ".legacy.minisig", {}}};
  for (Kind& kind : kinds) {
    const std::string comment = "version:1.0.4 benchmark package";  // the release it is offered as
    std::vector<std::string> sign = {TIRVON_MINISIGN,     "-S", "-s",   keys + "update-dev.key", "-m", package, "-x",
                                     kind.signature_file, "-t", comment};
    if (kind.legacy) sign.insert(sign.begin() + 2, "-l");
    if (run(sign).exit_code != 0) fail("minisign -S failed");
    const std::string signature_file = read_text(kind.signature_file);
    kind.release.version = "1.0.4";
    kind.release.package_url = *tirvon::core::Url::parse(url);
    kind.release.signature = tirvon::core::base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(signature_file.data()), signature_file.size()));
  }
  std::string public_key_text = read_text(keys + "update-dev.pub.base64");
  while (!public_key_text.empty() && (public_key_text.back() == '\n' || public_key_text.back() == '\r')) {
    public_key_text.pop_back();
  }

  struct Round {
    double curl = 0;
    double minisign = 0;
    double ours = 0;
    double ours_download = 0;
    [[nodiscard]] double peer() const { return curl + minisign; }
    [[nodiscard]] double verification() const { return ours - ours_download; }
  };
  std::vector<std::vector<Round>> rounds(kinds.size(), std::vector<Round>(round_count));
  double curl_peak_mib = 0;
  double minisign_peak_mib = 0;
  std::size_t chunks = 0;
  for (std::size_t i = 0; i < round_count; ++i) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      Round& round = rounds[k][i];
      // The peers go first in every round: a child's peak memory includes
      // this process's own peak up to its start, so only in the first
      // round, before any download of ours, are their peaks their own.
      const ChildRun curl = run({TIRVON_CURL, "--silent", "--show-error", "--fail", "--output", peer_copy, url});
      if (curl.exit_code != 0) fail("curl failed");
      const ChildRun verify = run(
          {TIRVON_MINISIGN, "-V", "-q", "-m", peer_copy, "-x", kinds[k].signature_file, "-p", keys + "update-dev.pub"});
      if (verify.exit_code != 0) fail("minisign -V failed");
      std::filesystem::remove(peer_copy);
      round.curl = curl.seconds;
      round.minisign = verify.seconds;
      if (i == 0 && k == 0) {
        curl_peak_mib = curl.peak_mib;
        minisign_peak_mib = verify.peak_mib;
      }

      std::size_t installed_size = 0;
      chunks = 0;
      const auto ours_start = Clock::now();
      const auto ours = tirvon::update::download_and_install(
          kinds[k].release, public_key_text, [&](std::size_t, std::optional<std::uint64_t>) { ++chunks; },
          [&] { round.ours_download = seconds_since(ours_start); },
          [&](std::span<const std::uint8_t> bytes, bool) {
            installed_size = bytes.size();
            return std::expected<tirvon::update::InstallOutcome, tirvon::update::UpdateError>(
                tirvon::update::InstallOutcome::ProcessEnded);
          });
      round.ours = seconds_since(ours_start);
      if (!ours) fail("download_and_install failed: " + ours.error().display());
      if (installed_size != size) fail("the installer received " + std::to_string(installed_size) + " bytes");
    }
  }
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const double peak_mib = static_cast<double>(self.ru_maxrss) / 1024.0;

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  const double hash_mib_per_s = blake2b_rate(package, size) / mi_b;
  std::filesystem::remove_all(dir);

  const double package_mib = static_cast<double>(size) / mi_b;
  std::printf(
      "package %.1f MiB, served over loopback by a forked sendfile server (%s); %zu rounds, kinds interleaved\n",
      package_mib,
      rate_mib > 0 ? ("at most " + std::to_string(static_cast<int>(rate_mib)) + " MiB/s").c_str()
                   : "as fast as it goes",
      round_count);
  std::printf("BLAKE2b-512 on one core of this machine: %.0f MiB/s\n", hash_mib_per_s);
  const auto spread = [](const std::vector<double>& values) {
    const auto [low, high] = std::ranges::minmax(values);
    return std::pair(low, high);
  };
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    std::printf("\n%s signature\n", kinds[k].name);
    std::printf("round   curl -o   minisign -V   peer total   ours (download + after the last byte)   ratio\n");
    std::vector<double> curl, minisign, peer, ours, arrival, after, ratio;
    for (std::size_t i = 0; i < round_count; ++i) {
      const Round& r = rounds[k][i];
      std::printf("%5zu   %6.3f s   %9.3f s   %8.3f s   %8.3f s (%.3f s + %.3f s)%17.3f\n", i + 1, r.curl, r.minisign,
                  r.peer(), r.ours, r.ours_download, r.verification(), r.ours / r.peer());
      curl.push_back(r.curl);
      minisign.push_back(r.minisign);
      peer.push_back(r.peer());
      ours.push_back(r.ours);
      arrival.push_back(r.ours_download);
      after.push_back(r.verification() / r.ours_download);
      ratio.push_back(r.ours / r.peer());
    }
    const double ratio_median = median(peer) > 0 ? median(ours) / median(peer) : 0;
    const auto [low, high] = spread(ratio);
    std::printf("median  %6.3f s   %9.3f s   %8.3f s   %8.3f s\n", median(curl), median(minisign), median(peer),
                median(ours));
    std::printf("time ratio, ours / peer pipeline (medians)   %6.3f   (rounds %.3f-%.3f)   goal <= 1.000: %s\n",
                ratio_median, low, high, verdict(ratio_median <= 1.0).c_str());
    std::printf("verification after the last byte / download   %5.2f %% (median)%s\n", 100.0 * median(after),
                kinds[k].legacy ? "" : ("   goal <= 1 %: " + verdict(median(after) <= 0.01)).c_str());
    if (!kinds[k].legacy) {
      const double arrival_mib_per_s = package_mib / median(arrival);
      std::printf("body arrived at %.0f MiB/s (median), %s the %.0f MiB/s one core hashes\n", arrival_mib_per_s,
                  arrival_mib_per_s > hash_mib_per_s ? "faster than" : "no faster than", hash_mib_per_s);
    }
  }
  const double memory_goal_mib = 1.1 * package_mib + 32.0;
  std::printf(
      "\npeak resident memory, this process           %6.1f MiB (curl %.1f MiB, minisign -V %.1f MiB; last run: %zu "
      "chunks)\n",
      peak_mib, curl_peak_mib, minisign_peak_mib, chunks);
  std::printf(
      "memory ratio, peak / package                 %6.3f   goal peak <= 1.1 x package + 32 MiB = %.1f MiB: %s\n",
      peak_mib / package_mib, memory_goal_mib, verdict(peak_mib <= memory_goal_mib).c_str());
  return 0;
}
