// What every benchmark here shares: the clock its rounds are timed with, and
// one way to give up with a message when a run cannot be measured at all.
#pragma once

#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace tirvon::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The middle of the rounds (the mean of the middle two for an even count);
// there is always at least one round.
inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Benchmarks run on POSIX only; the message names the program that failed.
[[noreturn]] inline void fail(const std::string& what) {
  std::cerr << program_invocation_short_name << ": " << what << "\n";
  std::exit(1);
}

}  // namespace tirvon::bench
