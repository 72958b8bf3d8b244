// The performance counter's reading for the time of a log line: the
// counter itself, or under Wine, where reading it is a system call that
// costs most of a timed line, the counter derived from the processor's
// time stamps (StampClock), within a tick or so of it and never going back
// for any thread.
#pragma once

#include <cstdint>

#include "log/stamp_clock.h"

namespace zorva {

class LineCounter {
 public:
  /// Takes the counter's frequency and a first reading, time 0 of the
  /// lines; with `derive`, derives later readings where that pays (see
  /// DerivingPays). Not thread-safe: call before any Now.
  void Start(bool derive) noexcept;

  /// The counter now.
  int64_t Now() noexcept;

  int64_t from() const noexcept { return from_; }
  int64_t frequency() const noexcept { return frequency_; }
  /// Whether readings are derived from the time stamps.
  bool deriving() const noexcept { return stamps_.deriving(); }

 private:
  StampClock stamps_;
  int64_t from_ = 0;
  int64_t frequency_ = 0;
};

/// Whether deriving the counter pays here: under Wine only (Windows reads
/// its counter in user mode from the same stamps where they are sound; where
/// they are not, it has found that out and the counter is the way), on a
/// processor whose stamps tick at one steady rate on every core (the
/// invariant time stamp counter), and where the counter is measured to cost
/// more than four readings of the stamps (a later Wine may read it in user
/// mode as Windows does).
bool DerivingPays() noexcept;

}  // namespace zorva
