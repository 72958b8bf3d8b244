// The performance counter's reading derived from the processor's time
// stamps, for the time prefix where reading the counter itself is a system
// call (Wine 8's QueryPerformanceCounter costs 70 ns there; a time stamp
// costs 9). Windows itself derives its counter from the same time stamps
// when they are sound; this does it in the process, against the counter:
//
// - Until the counter has run for kCalibration of a second past the first
//   reading, every time is the counter's own reading.
// - Then a time is an anchor (a counter value with a fraction, at a stamp)
//   plus the stamps since it at a rate of counter ticks a stamp. The rate
//   is measured over the whole session so far, so it gets better as the
//   session goes on.
// - An anchor is good for 1/kChecks of a second of stamps. The first reading
//   past it asks for the counter, and the one caller that gets to check
//   sets the next anchor from it. A time that lags the counter steps
//   forward to it. One that runs ahead is slowed (by at most a hundredth)
//   until it meets the counter. No time a thread reads is ever earlier than
//   the one it read before, and a derived time keeps within a tick or so
//   of the counter's (biased one tick up, so never behind a reading of the
//   counter taken before it).
// - A check that finds the two more than kMostApart of a second apart
//   (or a thousandth of the time since the check before, when that was
//   long ago and the rate had all that time to be off by its last bits)
//   means the stamps are not to be trusted (not steady, or not the same
//   on every processor). The clock then stops deriving: every time after
//   it is the counter's own.
//
// Portable: the caller reads the stamps and the counter and hands them in,
// so that it can be tested with made-up clocks.
#pragma once

#include <atomic>
#include <cstdint>

namespace zorva {

class StampClock {
 public:
  /// The counter's run before the first anchor: 1/64 of a second.
  static constexpr int64_t kCalibration = 64;
  /// A check every 1/500 of a second of stamps: one counter reading per
  /// 2 ms, whatever the number of lines.
  static constexpr int64_t kChecks = 500;
  /// Apart by more than 1/1000 of a second at a check: stamps not trusted.
  static constexpr int64_t kMostApart = 1000;

  /// Starts deriving from a first reading of the counter (`counter` at
  /// `frequency` ticks a second) taken between the stamps `before` and
  /// `after`. Not thread-safe: call before any Read.
  void Start(int64_t counter, int64_t frequency, uint64_t before, uint64_t after) noexcept;

  /// Stops deriving (or never started): Read always asks for the counter.
  void Stop() noexcept {
    deriving_.store(false, std::memory_order_relaxed);
    calibrated_.store(false, std::memory_order_relaxed);
  }

  /// Whether times are derived (or will be, once calibrated).
  bool deriving() const noexcept { return deriving_.load(std::memory_order_relaxed); }

  /// The counter's value at `stamp`: true and `*counter` set when it can be
  /// derived; false when the caller must read the counter and hand it to
  /// Check.
  bool Read(uint64_t stamp, int64_t* counter) const noexcept;

  /// A reading of the counter, taken between the stamps `before` and
  /// `after`, after Read asked for one: checks and moves the anchor when
  /// this caller is the one to do it, and answers the time to use.
  int64_t Check(int64_t counter, uint64_t before, uint64_t after) noexcept;

 private:
  // An anchor's words, written only by the one checker and read by any
  // thread: a slot is rewritten only when it is not the one in use, and
  // its sequence tells a reader that it changed while being read.
  struct Slot {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> stamp{0};
    std::atomic<int64_t> counter{0};    // the whole ticks at `stamp`
    std::atomic<uint32_t> fraction{0};  // and the ticks' fraction, of 2^32
    std::atomic<uint32_t> rate{0};      // counter ticks a stamp, of 2^32
  };
  struct Anchor {
    uint64_t stamp;
    int64_t counter;
    uint32_t fraction;
    uint32_t rate;
  };

  bool Load(Anchor* anchor) const noexcept;
  void Publish(const Anchor& anchor) noexcept;
  // The anchor's time at `stamp` in whole ticks and its fraction; a stamp
  // before the anchor's is its own time.
  static void At(const Anchor& anchor, uint64_t stamp, int64_t* ticks, uint32_t* fraction) noexcept;

  std::atomic<bool> deriving_{false};
  std::atomic<bool> calibrated_{false};
  std::atomic<bool> checking_{false};
  std::atomic<uint32_t> current_{0};
  Slot slots_[2];
  // Set by Start; after it changed and read only by the one checker.
  int64_t firstCounter_ = 0;
  uint64_t firstStamp_ = 0;
  uint64_t firstWidth_ = 0;
  int64_t frequency_ = 0;
  // The stamps between checks: set once, before calibrated_.
  uint64_t interval_ = 1;
};

}  // namespace zorva
