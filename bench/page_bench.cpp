// The application in its web engine against the smallest program that uses
// the same engine the same way (minimal-webkit: a persistent profile
// folder, the custom scheme, a document-start script and a script-message
// handler). Rounds alternate between the two, each in a fresh process with
// a fresh profile, and the medians decide. Needs a display with a window
// manager, as both windows open maximised:
//
//   scripts/with-xvfb --wm -- page_bench startup [rounds=11]
//   scripts/with-xvfb --wm -- page_bench roundtrip [rounds=7] [calls=2000]
//
// startup: the shipped program (erp-tirvon, with the demo server on a
// loopback port compiled in as its ERP origin and, behind a TLS front on a
// second port, as its https update origin; the update check at start is
// answered 204, no release) against minimal-webkit opening the same login
// page, twice: once making the same update check at the same moment, the
// same https request through the same system TLS stack (libcurl, loaded as
// the application loads it, with the system's trusted roots and the run's
// test authority among them, in a private mount namespace), and once
// without it. Every self-updating program pays for that request, so the
// goals are judged against the first ("same work"); the second shows how
// much of the difference is the request. Timed from the moment the program
// is started to the page's session check, the request its script makes
// once the load event has come and the page has been drawn, as the server
// sees it for every program. Then the resident memory once the page has
// settled and the update check is over: the program's own process and all
// its processes together (the engine's web and network processes are its
// children), with where the difference lies (anonymous, file-backed,
// shared memory) and, per process, the mappings that differ most. Goals: at
// most 1.05 times the time and at most 5 MB more memory, in the own process
// and over all processes.
//
// roundtrip: a page of the local origin calls a bridge command (App
// getAppVersion) and awaits its answer, `calls` times in a row after a
// warm-up, against a page that posts a text to the engine's script-message
// handler and gets its answer evaluated back, without the bridge. Prints
// microseconds per round trip and their ratio.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tirvon::bench::Clock;
using tirvon::bench::fail;
using tirvon::bench::median;
using tirvon::bench::seconds_since;
using namespace std::chrono_literals;

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) fail("cannot write " + path.string());
}

// A program in a process group of its own (the engine's processes join
// it), its standard output read line by line, its errors kept in a file.
class Program {
 public:
  Program(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
          const fs::path& error_file) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!environment.contains(entry.substr(0, entry.find('=')))) variables.push_back(entry);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    started_ = Clock::now();
    const int status = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (status != 0) fail("cannot start " + arguments[0] + ": " + std::strerror(status));
    out_ = out[0];
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { stop(); }

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }

  // The next line of output that starts with `prefix`, without it.
  std::optional<std::string> line_starting(const std::string& prefix, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto line = next_line(deadline)) {
      if (line->starts_with(prefix)) return line->substr(prefix.size());
    }
    return std::nullopt;
  }

  // The next line of output, unless none comes before the deadline.
  std::optional<std::string> next_line(Clock::time_point deadline) {
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the whole group and waits until none of it is left, so that the
  // next round starts on a machine without it.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    for (int i = 0; i < 500 && ::kill(-pid_, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    ::close(out_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  Clock::time_point started_;
};

// Resident memory of one process, in KiB, from /proc/PID/status and
// /proc/PID/smaps_rollup.
struct Memory {
  double rss = 0, anon = 0, file = 0, shmem = 0, pss = 0;
  Memory& operator+=(const Memory& o) {
    rss += o.rss, anon += o.anon, file += o.file, shmem += o.shmem, pss += o.pss;
    return *this;
  }
};

double field_kib(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + ":");
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + name.size() + 2);
}

std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << "\n" << file.rdbuf();
  return text.str();
}

Memory memory_of(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  const std::string status = read_text(proc / "status");
  return {field_kib(status, "VmRSS"), field_kib(status, "RssAnon"), field_kib(status, "RssFile"),
          field_kib(status, "RssShmem"), field_kib(read_text(proc / "smaps_rollup"), "Pss")};
}

// Resident KiB of a process by what is mapped: a file by its name,
// "[anonymous]", "[heap]", or a memory file such as the engine's shared
// buffers ("memfd:WebKitSharedMemory").
std::map<std::string, double> mappings_of(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, double> resident;
  std::string line, name = "[anonymous]";
  while (std::getline(smaps, line)) {
    const auto space = line.find(' ');
    if (space != std::string::npos && line.find('-') < space) {
      // "start-end perms offset device inode   name"
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode;
      fields >> range >> perms >> offset >> device >> inode;
      // A mapping without a name leaves the stream at its end, where getline
      // reads nothing and would keep the previous mapping's name.
      name.clear();
      std::getline(fields >> std::ws, name);
      if (const auto deleted = name.rfind(" (deleted)"); deleted != std::string::npos) name.erase(deleted);
      if (name.empty()) name = "[anonymous]";
      if (name.front() == '/') name = fs::path(name).filename().string();
    } else if (line.starts_with("Rss:")) {
      resident[name] += std::atof(line.c_str() + 4);
    }
  }
  return resident;
}

pid_t parent_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 2));
  char state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The process and every process below it.
std::vector<pid_t> family_of(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
      const pid_t pid = std::stoi(name);
      parents[pid] = parent_of(pid);
    }
  }
  std::vector<pid_t> family{root};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == family[i]) family.push_back(pid);
    }
  }
  return family;
}

std::string program_name(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

struct Side {
  std::string name;
  std::vector<std::string> arguments;  // without the profile
  bool profile_by_argument;            // minimal-webkit takes --profile, ours follows XDG_DATA_HOME
  bool checks_update = false;          // asks the update origin for its manifest at start
};

// Runs every side once a round, turning which goes first so none always
// meets a warmer cache.
template <typename Run>
void alternate_rounds(int rounds, const std::vector<Side>& sides, Run run) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) run(sides[(round + i) % sides.size()], round);
    std::cerr << "round " << round + 1 << "/" << rounds << " done\n";
  }
}

// One start of one side in a fresh profile.
struct StartRound {
  double seconds;
  Memory own;
  Memory all;
  std::map<std::string, Memory> by_program;
  std::map<std::string, std::map<std::string, double>> mappings_by_program;
};

// One side started in a fresh profile of its own for this round; the
// profile goes when the round is over.
struct FreshStart {
  FreshStart(const Side& side, const fs::path& work, int round)
      : home(make_home(work / (side.name + "-" + std::to_string(round)))),
        program(arguments_for(side, home),
                {{"XDG_DATA_HOME", home.string()}, {"XDG_CACHE_HOME", (home / "cache").string()}},
                work / (side.name + ".log")) {}
  ~FreshStart() {
    program.stop();
    fs::remove_all(home);
  }

  fs::path home;
  Program program;

 private:
  static fs::path make_home(fs::path home) {
    fs::create_directories(home);
    return home;
  }
  static std::vector<std::string> arguments_for(const Side& side, const fs::path& home) {
    auto arguments = side.arguments;
    if (side.profile_by_argument) arguments.insert(arguments.end(), {"--profile", (home / "profile").string()});
    return arguments;
  }
};

// What the demo server prints for the login page's session check and for
// the update check's first manifest request (answered 204).
constexpr std::string_view session_check_line = "GET /api/sessao ";
constexpr std::string_view manifest_line = "GET /download/erp/win/version.json 204";

// `server` prints a line per request; the start ends at the login page's
// session check.
StartRound start_once(const Side& side, const fs::path& work, int round, Program& server) {
  FreshStart start(side, work, round);
  Program& program = start.program;
  std::optional<double> seconds;
  bool manifest_asked = !side.checks_update;
  const auto deadline = Clock::now() + 120s;
  while (!seconds || !manifest_asked) {
    const auto line = server.next_line(deadline);
    if (!line) {
      fail(side.name + (seconds ? " made no update check (see its log and server.log)"
                                : " did not load the login page (see its log)"));
    }
    if (line->starts_with(session_check_line) && !seconds) seconds = seconds_since(program.started());
    if (line->starts_with(manifest_line)) manifest_asked = true;
  }
  StartRound result{*seconds, {}, {}, {}, {}};
  // Memory once the page has settled: its script has run, the engine's
  // first paint and idle work are done, and so is the update check.
  std::this_thread::sleep_for(2s);
  for (const pid_t pid : family_of(program.pid())) {
    const Memory memory = memory_of(pid);
    if (pid == program.pid()) result.own = memory;
    result.all += memory;
    const std::string name = pid == program.pid() ? "own process" : program_name(pid);
    result.by_program[name] += memory;
    for (const auto& [mapping, kib] : mappings_of(pid)) result.mappings_by_program[name][mapping] += kib;
  }
  return result;
}

double roundtrip_once(const Side& side, const fs::path& work, int round) {
  FreshStart start(side, work, round);
  const auto line = start.program.line_starting("roundtrip ", 300s);
  if (!line) fail(side.name + " did not report its round trips (see its log)");
  // "<calls> <milliseconds>"
  std::istringstream fields(*line);
  double calls = 0, ms = 0;
  fields >> calls >> ms;
  if (calls <= 0) fail(side.name + " reported " + *line);
  return ms * 1000.0 / calls;
}

// Posts the load event of the top document. Both programs get it as their
// last document-start script.
constexpr const char* load_report = R"js(
if (window.top === window) {
  window.addEventListener('load', () => window.ipc.postMessage('bench:loaded'));
}
)js";

// Calls in a row, each awaiting its answer: through the bridge where the
// page has it, else through the bare channel (minimal-webkit answers "rt:N"
// by calling window.__rawReply(N)).
std::string roundtrip_script(long calls) {
  return "const benchCalls = " + std::to_string(calls) + ";\n" + R"js(
if (window.top === window) {
  let pending = null;
  window.__rawReply = (n) => { const resolve = pending; pending = null; resolve(n); };
  window.addEventListener('load', async () => {
    const call = typeof window.__BRIDGE_INVOKE__ === 'function'
      ? () => window.__BRIDGE_INVOKE__('__module', { __bridgeModule: 'App', message: { cmd: 'getAppVersion' } })
      : (n) => new Promise((resolve) => { pending = resolve; window.ipc.postMessage('rt:' + n); });
    for (let i = 0; i < 200; ++i) await call(i);
    const start = performance.now();
    for (let i = 0; i < benchCalls; ++i) await call(i);
    window.ipc.postMessage(`bench:roundtrip ${benchCalls} ${performance.now() - start}`);
  });
}
)js";
}

std::string mb(double kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", kib / 1024.0);
  return text;
}

// Runs a short command to its end; any failure ends the benchmark.
void run_command(const std::vector<std::string>& arguments, const fs::path& error_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) fail("cannot start " + arguments[0] + ": " + std::strerror(started));
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(arguments[0] + " " + arguments[1] + " failed (see " + error_file.string() + ")");
  }
}

void write_id_map(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  out.close();
  if (!out) fail(std::string("cannot write ") + file);
}

// The update origin's TLS, as a user's copy meets it: a certificate that
// the system's trusted roots vouch for. Makes an authority for this run and
// a certificate for "localhost" it signs (in `tls`), and shows this process
// and its children, alone, the system's /etc/ssl/certs with the authority
// added to its bundle and its hashed names, so that the trust store libcurl
// reads is the system's own plus one root. Returns the certificate and key.
std::pair<fs::path, fs::path> trust_run_authority(const fs::path& tls) {
  fs::create_directories(tls);
  const fs::path log = tls / "openssl.log";
  const std::string openssl = TIRVON_OPENSSL;
  const auto at = [&](const char* name) { return (tls / name).string(); };
  run_command({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", at("ca.key"), "-out",
               at("ca.pem"), "-subj", "/CN=Tirvon page bench authority", "-addext", "basicConstraints=critical,CA:TRUE",
               "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
              log);
  run_command({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("server.key"), "-out", at("server.csr"),
               "-subj", "/CN=localhost"},
              log);
  write_file(tls / "server.ext",
             "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n"
             "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  run_command({openssl, "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
               "-CAcreateserial", "-days", "2", "-extfile", at("server.ext"), "-out", at("server.pem")},
              log);

  const fs::path system_certs = "/etc/ssl/certs";
  const fs::path certs = tls / "certs";
  std::error_code error;
  fs::copy(system_certs, certs, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) fail("cannot copy " + system_certs.string() + ": " + error.message());
  const std::string authority = read_text(tls / "ca.pem").substr(1);
  {
    // The bundle may be a link into the system's certificate folders.
    const fs::path bundle = certs / "ca-certificates.crt";
    const std::string roots = fs::exists(bundle) ? read_text(bundle).substr(1) : std::string();
    fs::remove(bundle);
    write_file(bundle, roots + (roots.empty() || roots.back() == '\n' ? "" : "\n") + authority);
  }
  write_file(certs / "tirvon-page-bench-authority.pem", authority);
  Program hash({openssl, "x509", "-hash", "-noout", "-in", at("ca.pem")}, {}, log);
  const auto name = hash.line_starting("", 30s);
  if (!name || name->empty()) fail("openssl gave no hash for the run's authority");
  fs::create_symlink("tirvon-page-bench-authority.pem", certs / (*name + ".0"), error);
  if (error) fail("cannot name the run's authority in the trust store: " + error.message());

  // A mount namespace of our own, whose mounts never reach the system's;
  // without root, inside a user namespace that maps us to root.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) fail(std::string("cannot make a mount namespace: ") + std::strerror(errno));
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      fail(std::string("cannot make a user and mount namespace: ") + std::strerror(errno));
    }
    write_id_map("/proc/self/setgroups", "deny");
    write_id_map("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_id_map("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(certs.c_str(), system_certs.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    fail("cannot show the run's trust store at " + system_certs.string() + ": " + std::strerror(errno));
  }
  return {tls / "server.pem", tls / "server.key"};
}

void run_startup(const fs::path& work, int rounds) {
  // First, while no child runs yet: every process started below sees the
  // trust store with the run's authority.
  const auto [certificate, key] = trust_run_authority(work / "tls");

  // The demo ERP server on the port the shipped program was built for,
  // offering no release; its first line is its port, then a short line per
  // request, far fewer than its pipe holds.
  Program server({TIRVON_PYTHON, TIRVON_DEMO_SERVER, "--port", TIRVON_BENCH_PORT, "--no-update"}, {},
                 work / "server.log");
  if (!server.line_starting("", 30s)) fail("the demo server did not start on port " TIRVON_BENCH_PORT);
  const std::string url = "http://127.0.0.1:" TIRVON_BENCH_PORT "/login";

  // The update origin: https on the second port, relayed to the demo server.
  write_file(work / "backend-port", TIRVON_BENCH_PORT);
  const fs::path front_ready = work / "tls-front.port";
  Program front({TIRVON_PYTHON, TIRVON_TLS_FRONT, certificate.string(), key.string(), (work / "backend-port").string(),
                 front_ready.string(), TIRVON_BENCH_TLS_PORT},
                {}, work / "tls-front.log");
  for (int i = 0; i < 300 && !fs::exists(front_ready); ++i) std::this_thread::sleep_for(100ms);
  if (!fs::exists(front_ready))
    fail("the TLS front did not start on port " TIRVON_BENCH_TLS_PORT " (see tls-front.log)");
  const std::string manifest = "https://localhost:" TIRVON_BENCH_TLS_PORT "/download/erp/win/version.json";

  // The peer's document-start script: it has one, as ours has its own.
  write_file(work / "load.js", load_report);
  const std::string same_work = "same work";
  const std::string without_check = "no check";
  const std::vector<Side> sides = {
      {"ours", {TIRVON_SHIPPED_APP}, false, true},
      {same_work,
       {TIRVON_MINIMAL_WEBKIT, "--url", url, "--script", (work / "load.js").string(), "--update-check", manifest},
       true,
       true},
      {without_check, {TIRVON_MINIMAL_WEBKIT, "--url", url, "--script", (work / "load.js").string()}, true, false},
  };
  std::map<std::string, std::vector<StartRound>> results;
  alternate_rounds(rounds, sides, [&](const Side& side, int round) {
    results[side.name].push_back(start_once(side, work, round, server));
  });

  auto med = [&](const std::string& side, auto pick) {
    std::vector<double> values;
    for (const auto& r : results[side]) values.push_back(pick(r));
    return median(values);
  };

  std::printf(
      "start-up to the login page's session check (after its load event and first frames), %d rounds each, medians\n",
      rounds);
  const double ours_s = med("ours", [](const StartRound& r) { return r.seconds; });
  double same_work_ratio = 0;
  for (const auto& [anchor, label] : {std::pair{same_work, "minimal WebKitGTK making the same update check"},
                                      std::pair{without_check, "minimal WebKitGTK without it"}}) {
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) ratios.push_back(results["ours"][i].seconds / results[anchor][i].seconds);
    std::sort(ratios.begin(), ratios.end());
    const double peer_s = med(anchor, [](const StartRound& r) { return r.seconds; });
    // The starts of a round meet the machine in the same state, so their
    // ratio is steadier than either side's time when the machine's speed
    // drifts between rounds; shown beside the ratio of the medians.
    std::printf("  ours %.3f s, %s %.3f s: ratio %.3f (per-round ratios %.3f..%.3f, their median %.3f)", ours_s, label,
                peer_s, ours_s / peer_s, ratios.front(), ratios.back(), median(ratios));
    if (anchor == same_work) {
      same_work_ratio = ours_s / peer_s;
      std::printf(", goal <= 1.05: %s", same_work_ratio <= 1.05 ? "met" : "NOT met");
    }
    std::printf("\n");
  }

  std::printf("resident memory once loaded, MiB (medians)      %10s %10s %10s %10s %10s\n", "ours", "same work",
              "extra", "no check", "extra");
  auto row = [&](const char* label, auto pick) {
    const double ours = med("ours", pick), peer = med(same_work, pick), bare = med(without_check, pick);
    std::printf("  %-46s %10s %10s %10s %10s %10s\n", label, mb(ours).c_str(), mb(peer).c_str(),
                mb(ours - peer).c_str(), mb(bare).c_str(), mb(ours - bare).c_str());
    return ours - peer;
  };
  const double own_extra = row("own process, resident", [](const StartRound& r) { return r.own.rss; });
  row("  of it anonymous", [](const StartRound& r) { return r.own.anon; });
  row("  of it file-backed (code, data files)", [](const StartRound& r) { return r.own.file; });
  row("  of it shared memory", [](const StartRound& r) { return r.own.shmem; });
  const double all_extra = row("all processes, resident", [](const StartRound& r) { return r.all.rss; });
  row("all processes, proportional set size (PSS)", [](const StartRound& r) { return r.all.pss; });
  std::vector<std::string> programs;
  for (const auto& [name, memory] : results["ours"].front().by_program) programs.push_back(name);
  for (const auto& name : programs) {
    if (name == "own process") continue;
    row(("  " + name + ", resident").c_str(), [&](const StartRound& r) {
      const auto found = r.by_program.find(name);
      return found == r.by_program.end() ? 0.0 : found->second.rss;
    });
  }
  // Per process, the mappings whose medians differ most from the same-work
  // anchor's, so that the next regression shows where it is.
  for (const auto& name : programs) {
    std::set<std::string> mappings;
    for (const auto& side : {std::string("ours"), same_work}) {
      for (const auto& r : results[side]) {
        if (const auto found = r.mappings_by_program.find(name); found != r.mappings_by_program.end()) {
          for (const auto& [mapping, kib] : found->second) mappings.insert(mapping);
        }
      }
    }
    std::vector<std::tuple<double, std::string, double, double>> rows;
    for (const auto& mapping : mappings) {
      const auto pick = [&](const StartRound& r) {
        const auto process = r.mappings_by_program.find(name);
        if (process == r.mappings_by_program.end()) return 0.0;
        const auto found = process->second.find(mapping);
        return found == process->second.end() ? 0.0 : found->second;
      };
      const double ours = med("ours", pick), peer = med(same_work, pick);
      rows.emplace_back(std::abs(ours - peer), mapping, ours, peer);
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("%s: the mappings that differ most from the same-work anchor, resident MiB (medians)\n", name.c_str());
    for (std::size_t i = 0; i < rows.size() && i < 8 && std::get<0>(rows[i]) >= 64; ++i) {
      const auto& [difference, mapping, ours, peer] = rows[i];
      std::printf("  %-46s %10s %10s %10s\n", mapping.c_str(), mb(ours).c_str(), mb(peer).c_str(),
                  mb(ours - peer).c_str());
    }
  }
  const double goal_kib = 5 * 1000.0 * 1000.0 / 1024.0;  // 5 MB
  std::printf(
      "goals against the same-work anchor: start-up <= 1.05x %s, own process <= +5 MB %s, "
      "all processes <= +5 MB %s\n",
      same_work_ratio <= 1.05 ? "met" : "NOT met", own_extra <= goal_kib ? "met" : "NOT met",
      all_extra <= goal_kib ? "met" : "NOT met");
}

void run_roundtrip(const fs::path& work, int rounds, long calls) {
  const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>round trip</title></head>"
      "<body><p>round trip</p></body></html>";
  write_file(work / "page.html", page);
  // Ours serves its local origin from compressed assets, as the build embeds them.
  const std::string compress = std::string(TIRVON_BROTLI) + " --force --output=" + (work / "page.html.br").string() +
                               " " + (work / "page.html").string();
  if (std::system(compress.c_str()) != 0) fail("cannot compress the page with brotli");
  write_file(work / "roundtrip.js", roundtrip_script(calls));

  const std::vector<Side> sides = {
      {"ours",
       {TIRVON_BENCH_APP, "--url", "tirvon://localhost/", "--page", (work / "page.html.br").string(), "--script",
        (work / "roundtrip.js").string()},
       false},
      {"raw channel",
       {TIRVON_MINIMAL_WEBKIT, "--url", "tirvon://localhost/", "--page", (work / "page.html").string(), "--script",
        (work / "roundtrip.js").string()},
       true},
  };
  std::map<std::string, std::vector<double>> micros;
  alternate_rounds(rounds, sides, [&](const Side& side, int round) {
    micros[side.name].push_back(roundtrip_once(side, work, round));
  });
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) ratios.push_back(micros["ours"][i] / micros["raw channel"][i]);
  std::sort(ratios.begin(), ratios.end());
  const double ours = median(micros["ours"]), raw = median(micros["raw channel"]);
  std::printf("page round trip, %ld calls in a row per round, %d rounds each, medians\n", calls, rounds);
  std::printf("  bridge command (App getAppVersion) %.1f us, raw script-message channel %.1f us\n", ours, raw);
  std::printf("  ratio %.2f (per-round ratios %.2f..%.2f); bridge %.0f calls/s, raw %.0f/s\n", ours / raw,
              ratios.front(), ratios.back(), 1e6 / ours, 1e6 / raw);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "startup" && mode != "roundtrip") {
    std::cerr << "usage: page_bench startup [rounds=11] | roundtrip [rounds=7] [calls=2000]\n"
                 "       (on a display with a window manager: scripts/with-xvfb --wm -- page_bench ...)\n";
    return 2;
  }
  if (!std::getenv("DISPLAY")) fail("needs a display with a window manager (scripts/with-xvfb --wm -- ...)");
  const fs::path work = fs::temp_directory_path() / ("tirvon-page-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  if (mode == "startup") {
    run_startup(work, argc > 2 ? std::atoi(argv[2]) : 11);
  } else {
    run_roundtrip(work, argc > 2 ? std::atoi(argv[2]) : 7, argc > 3 ? std::atol(argv[3]) : 2000);
  }
  fs::remove_all(work);
  return 0;
}
