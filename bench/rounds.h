// What the compiled benchmarks share beside the median: the system's work and its baseline take
// turns round by round, at least five rounds outside a smoke pass, and a missed goal fails the run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lq::bench {

// Fewer rounds than this leave the median at the mercy of one slow round.
inline constexpr int kMinRounds = 5;

// Smoke passes (CI) check that the benchmark runs, not that it meets its goal.
inline bool smoke() {
  const char* set = std::getenv("LQ_BENCH_SMOKE");
  return set != nullptr && *set != '\0';
}

// The rounds asked for, at least kMinRounds outside a smoke pass.
inline int rounds_of(int asked) {
  const int rounds = std::max(1, asked);
  return smoke() ? rounds : std::max(kMinRounds, rounds);
}

// Runs `ours` then `baseline` once a round for `rounds` rounds.
template <class Ours, class Baseline>
void alternate(int rounds, Ours&& ours, Baseline&& baseline) {
  for (int round = 0; round < rounds; ++round) {
    ours(round);
    baseline(round);
  }
}

// Prints the verdict and gives the exit status: a missed goal fails, except in a smoke pass.
inline int judge(bool met, const std::string& goal) {
  std::printf(met ? "within the goal (%s)\n" : "outside the goal: %s\n", goal.c_str());
  return met || smoke() ? 0 : 1;
}

}  // namespace lq::bench
