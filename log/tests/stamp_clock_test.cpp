// The counter derived from time stamps: against made-up clocks (a counter
// and stamps at known rates, their rates apart, readings interrupted,
// stamps that jump) and against the real ones of the machine from several
// threads. What must hold: no thread ever reads a time earlier than the
// one before; a derived time is within a few ticks of the counter's; the
// counter is read about once per check, not per line; and stamps that
// disagree with the counter stop the deriving.
#include "log/stamp_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace zorva {
namespace {

// A made-up pair of clocks over a time in nanoseconds: a 10 MHz counter,
// and stamps at `stampsPerNs`, faster by `apartPpm` from `apartFrom` on (as
// a counter slewed by the system's time keeping is), jumping by `jumpNs`
// of stamps from `jumpFrom` on (as a processor whose stamps differ does).
struct Clocks {
  double stampsPerNs = 2.6;
  double apartPpm = 0;
  double apartFrom = 0;
  double jumpNs = 0;
  double jumpFrom = 1e30;

  int64_t Counter(double ns) const { return static_cast<int64_t>(std::floor(ns / 100)); }
  uint64_t Stamp(double ns) const {
    double stamps = 1000 + ns * stampsPerNs;
    if (ns > apartFrom) stamps += (ns - apartFrom) * stampsPerNs * apartPpm * 1e-6;
    if (ns >= jumpFrom) stamps += jumpNs * stampsPerNs;
    return static_cast<uint64_t>(stamps);
  }
};

// What a line does at `*ns`: a derived time, or the counter read (over
// 70 ns, or over `wideNs` every `wideEvery`th time, as when the thread is
// stopped in it) and handed to Check; the reading's time passes.
struct Reader {
  StampClock& clock;
  const Clocks& clocks;
  int wideEvery = 0;
  int counterReads = 0;

  int64_t At(double* ns, double wideNs = 3e6) {
    int64_t counter;
    if (clock.Read(clocks.Stamp(*ns), &counter)) return counter;
    ++counterReads;
    const double width = wideEvery != 0 && counterReads % wideEvery == 0 ? wideNs : 70;
    const uint64_t before = clocks.Stamp(*ns);
    const int64_t reading = clocks.Counter(*ns + width / 2);
    *ns += width;
    return clock.Check(reading, before, clocks.Stamp(*ns));
  }
};

TEST(StampClock, DerivedTimesKeepToTheCounterAndNeverGoBack) {
  constexpr double kMs = 1e6;
  const struct {
    const char* name;
    Clocks clocks;
    double stepNs;      // between lines, varied by up to half of it
    double forNs;       // how long the lines go on
    int wideEvery;      // every so many readings of the counter one 3 ms wide
    int64_t mostApart;  // ticks between a derived time and the counter
  } cases[] = {
      {"stamps at 2.6 GHz, a line every 300 ns", {}, 300, 300 * kMs, 0, 3},
      {"stamps at 1 GHz", {1.0}, 300, 300 * kMs, 0, 3},
      {"stamps at 5 GHz, lines 50 us apart", {5.0}, 50000, 2000 * kMs, 0, 3},
      {"the counter slewed by 200 ppm after 1 s", {2.6, 200, 1000 * kMs}, 300, 3000 * kMs, 0, 6},
      {"the counter slewed by -500 ppm after 1 s", {2.6, -500, 1000 * kMs}, 300, 3000 * kMs, 0, 12},
      {"readings of the counter interrupted", {}, 300, 300 * kMs, 3, 3},
      {"lines minutes apart", {}, 90e9, 3600e9, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StampClock clock;
    clock.Start(c.clocks.Counter(0), 10000000, c.clocks.Stamp(0), c.clocks.Stamp(70));
    Reader reader{clock, c.clocks, c.wideEvery};
    int64_t before = -1;
    int64_t worst = 0;
    int lines = 0;
    int calibrating = 0;  // lines before the first anchor, each reads the counter
    uint32_t vary = 12345;
    for (double ns = 100; ns < c.forNs; ++lines) {
      vary = vary * 1103515245 + 12345;
      ns += c.stepNs * (0.5 + (vary >> 16) % 1000 / 1000.0);
      if (ns < 1e9 / StampClock::kCalibration + 1e6) ++calibrating;
      const double start = ns;
      const int64_t time = reader.At(&ns);
      ASSERT_GE(time, before) << "line " << lines << " went back";
      before = time;
      // Apart from the counter's reading over the line (which takes long
      // when its reading of the counter was interrupted).
      worst =
          std::max<int64_t>({worst, c.clocks.Counter(start) - time, time - c.clocks.Counter(ns)});
    }
    EXPECT_TRUE(clock.deriving());
    EXPECT_LE(worst, c.mostApart);
    // About one reading of the counter per check (500 a second), with a
    // margin for the calibration; a wide one is read again. Never one a
    // line when lines are closer than a check.
    const double checks = c.forNs / 1e9 * StampClock::kChecks * (c.wideEvery != 0 ? 1.5 : 1);
    if (c.stepNs < 1000) {
      EXPECT_LE(reader.counterReads, calibrating + checks * 1.1 + 50) << "of " << lines << " lines";
    }
  }
}

// Until calibrated every time is the counter's own; stamps that do not
// keep to the counter (ones that jump, ones slower than the counter) stop
// the deriving for good, and from then on every time is the counter's.
TEST(StampClock, StampsThatDisagreeGiveWayToTheCounter) {
  const struct {
    const char* name;
    Clocks clocks;
    bool deriving;  // at the end
  } cases[] = {
      {"steady", {}, true},
      {"the stamps jump 5 ms ahead", {2.6, 0, 0, 5e6, 400e6}, false},
      {"the stamps jump 5 ms back", {2.6, 0, 0, -5e6, 400e6}, false},
      {"stamps slower than the counter", {0.005}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StampClock clock;
    clock.Start(c.clocks.Counter(0), 10000000, c.clocks.Stamp(0), c.clocks.Stamp(70));
    Reader reader{clock, c.clocks};
    int64_t before = -1;
    bool exactSoFar = true;
    for (double ns = 1000; ns < 800e6; ns += 997) {
      const int64_t time = reader.At(&ns);
      const int64_t counter = c.clocks.Counter(ns - 35);
      if (ns < 15e6) {
        EXPECT_EQ(time, counter) << "before calibrating, at " << ns;
      }
      if (!clock.deriving()) {
        exactSoFar = exactSoFar && time == counter;
      } else if (ns < c.clocks.jumpFrom) {
        EXPECT_GE(time, before);
      }
      before = time;
    }
    EXPECT_EQ(clock.deriving(), c.deriving);
    EXPECT_TRUE(exactSoFar) << "a time not the counter's after deriving stopped";
  }
}

// A stamp from before the anchor in use (a thread that read it just before
// another moved the anchor) is the anchor's own time, never earlier; one
// far past it is still whole (no overflow), even when no check can be made.
TEST(StampClock, StampsOutsideTheAnchorsReach) {
  Clocks clocks;
  StampClock clock;
  clock.Start(0, 10000000, clocks.Stamp(0), clocks.Stamp(70));
  Reader reader{clock, clocks};
  for (double ns = 1000; ns < 100e6; ns += 1000) reader.At(&ns);
  int64_t anchor;
  ASSERT_TRUE(clock.Read(clocks.Stamp(100e6), &anchor));
  int64_t early;
  ASSERT_TRUE(clock.Read(clocks.Stamp(1e6), &early));
  EXPECT_GE(early, clocks.Counter(97e6)) << "earlier than the anchor's time";
  EXPECT_LE(early, anchor);
  int64_t late;
  EXPECT_FALSE(clock.Read(clocks.Stamp(1e12), &late)) << "past the check: the counter is asked";
  // An hour on, with a wide reading (no check can be made from it): the
  // time comes from the anchor, whole (no product overflowed) and within
  // the rate's last bits of the counter's.
  reader.wideEvery = 1;
  double hourOn = 3600e9;
  const int64_t hour = reader.At(&hourOn, 5e6);
  EXPECT_NEAR(static_cast<double>(hour), static_cast<double>(clocks.Counter(hourOn)), 3.6e6);
}

#if defined(__i386__) || defined(__x86_64__)
// The machine's own: the time stamp counter against the system's counter
// (the performance counter on Windows, the monotonic clock elsewhere),
// from four threads at once. Each thread's times never go back, and each
// lies between the counter read just before it and just after it, within
// the ticks the derived time may be apart. The test says nothing about
// speed.
int64_t SystemCounter() {
#ifdef _WIN32
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

int64_t SystemFrequency() {
#ifdef _WIN32
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
#else
  return 1000000000;
#endif
}

TEST(StampClock, TheMachinesClocksFromFourThreads) {
  const int64_t frequency = SystemFrequency();
  StampClock clock;
  const uint64_t first = __rdtsc();
  const int64_t counter = SystemCounter();
  clock.Start(counter, frequency, first, __rdtsc());
  // A tenth of a millisecond either way: a thread stopped between its
  // readings moves them apart, never the derived time out of them by more.
  const int64_t slack = frequency / 10000;
  std::atomic<int> problems{0};
  std::atomic<int> derived{0};
  auto lines = [&] {
    int64_t before = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 1000; ++i) {
        const int64_t low = SystemCounter();
        int64_t time;
        if (clock.Read(__rdtsc(), &time)) {
          derived.fetch_add(1, std::memory_order_relaxed);
        } else {
          const uint64_t b = __rdtsc();
          const int64_t reading = SystemCounter();
          time = clock.Check(reading, b, __rdtsc());
        }
        const int64_t high = SystemCounter();
        if (time < before || time < low - slack || time > high + slack) ++problems;
        before = time;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(lines);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(problems.load(), 0);
  EXPECT_TRUE(clock.deriving()) << "the machine's stamps were found to disagree";
  EXPECT_GT(derived.load(), 0);
}
#endif

}  // namespace
}  // namespace zorva
