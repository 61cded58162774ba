// Routing of page messages on the native side: the whole receive path
// (parse, key test, locality, scope lookup, reply script) for the messages
// a page really sends, against only parsing the same texts with the JSON
// reader as the peer. Prints messages per second and the ratio to the peer;
// the goal is at least one million messages per second.
//
//   routing_bench [messages=2000000]
// Build it optimised to get figures that mean something:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIRVON_BUILD_TESTS=OFF
//   cmake --build build/bench --target routing_bench && build/bench/bin/routing_bench

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bridge/bridge.hpp"

namespace {

using namespace tirvon;
using tirvon::bench::Clock;
using tirvon::bench::seconds_since;

constexpr const char* message_key = "rK7#x!Qm[4]bZ@0p&Lw9";

struct Case {
  const char* name;
  const char* document_url;
  std::string text;
};

std::string message(const std::string& members) {
  return R"({"cmd":)" + members + R"(,"callback":3735928559,"error":4022250974,"__BRIDGE_KEY__":")" + message_key +
         "\"}";
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 2'000'000;
  const std::vector<Case> cases = {
      {"ERP page, link click (refused)", "https://erp.example.com/app/sales?order=1042",
       message(R"("__module","__bridgeModule":"Shell","message":{"cmd":"open","path":"https://example.com/x"})")},
      {"ERP page, page-load notice", "https://erp.example.com/login",
       message(R"("__initialized","url":"https://erp.example.com/login")")},
      {"local page, application command", "https://tirvon.localhost/index.html",
       message(R"("save_draft","id":17,"title":"Pedido de venda")")},
      {"local page, plug-in command", "https://tirvon.localhost/index.html",
       message(R"("plugin:printer|print","copies":2)")},
  };

  // Counts what it is given, which keeps the scripts from being optimised away.
  struct Host final : bridge::BridgeHost {
    std::size_t produced = 0;
    void eval(std::string_view, std::string script) override { produced += script.size(); }
  };
  const auto host = std::make_shared<Host>();
  std::size_t& produced = host->produced;
  std::ostringstream diagnostics;
  bridge::Bridge bridge({message_key, "https://tirvon.localhost/", {}}, host, &diagnostics);

  std::printf("%-36s %14s %14s %8s\n", "messages", "routed/s", "parsed/s", "ratio");
  double slowest = 0;
  for (const auto& c : cases) {
    auto start = Clock::now();
    for (long i = 0; i < count; ++i) bridge.receive("main", c.document_url, c.text);
    const double routed = count / seconds_since(start);

    start = Clock::now();
    for (long i = 0; i < count; ++i) produced += nlohmann::ordered_json::parse(c.text).size();
    const double parsed = count / seconds_since(start);

    std::printf("%-36s %14.0f %14.0f %8.2f\n", c.name, routed, parsed, routed / parsed);
    slowest = slowest == 0 || routed < slowest ? routed : slowest;
  }
  std::printf("slowest case: %.0f messages/s, %.2f times the goal of 1000000 (%zu bytes of scripts)\n", slowest,
              slowest / 1e6, produced);
  return 0;
}
