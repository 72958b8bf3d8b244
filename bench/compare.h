// What every benchmark figure is made of: the things compared are timed in
// the same process, in the same rounds, in an order that turns from round to
// round, and a figure is the median of the per-round ratios with its
// interquartile range. A machine that drifts, or a piece of work that warms
// the caches for the next, then favours none of them. Figures, not tests:
// nothing here fails because the machine was slow.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zorva::bench {

/// Seconds on a monotonic clock (the performance counter on Windows).
inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// Median and quartiles of a sample.
struct Spread {
  double median = 0, low = 0, high = 0;
};

inline Spread Quartiles(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return values[static_cast<size_t>(q * (values.size() - 1) + 0.5)]; };
  s.median = at(0.5);
  s.low = at(0.25);
  s.high = at(0.75);
  return s;
}

/// One timed piece of work: returns what it measured (seconds per call,
/// say), taken around its own loop so that set-up stays out.
using Run = std::function<double()>;

/// Runs every entry of `runs` once per round for `rounds` rounds; round r
/// starts with entry r mod n and goes round, so each entry comes first,
/// second, ... equally often. Returns each entry's measurements by round.
inline std::vector<std::vector<double>> Interleave(int rounds, const std::vector<Run>& runs) {
  std::vector<std::vector<double>> results(runs.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < runs.size(); ++k) {
      const size_t i = (round + k) % runs.size();
      results[i].push_back(runs[i]());
    }
  }
  return results;
}

/// The per-round ratios a[r] / b[r].
inline Spread RatioOf(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
    if (b[r] > 0) ratios.push_back(a[r] / b[r]);
  }
  return Quartiles(ratios);
}

/// The per-round differences a[r] - b[r].
inline Spread DifferenceOf(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> differences;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) differences.push_back(a[r] - b[r]);
  return Quartiles(differences);
}

/// The table every benchmark program prints: one line per figure.
inline void PrintHeader() {
  std::printf("%-60s %8s  %-17s  %-9s  %s\n", "figure", "ratio", "q1..q3", "goal",
              "medians (ours / the other)");
}

inline void PrintRow(const std::string& name, const Spread& ratio, const char* goal,
                     const std::string& detail) {
  char spread[40];
  std::snprintf(spread, sizeof spread, "%.3f..%.3f", ratio.low, ratio.high);
  std::printf("%-60s %8.3f  %-17s  %-9s  %s\n", name.c_str(), ratio.median, spread, goal,
              detail.c_str());
  std::fflush(stdout);
}

/// "a / b" with a unit, for the detail column.
inline std::string Pair(double a, double b, const char* unit) {
  char text[80];
  std::snprintf(text, sizeof text, "%.4g %s / %.4g %s", a, unit, b, unit);
  return text;
}

}  // namespace zorva::bench
