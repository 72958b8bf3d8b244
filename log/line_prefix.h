// The prefix of a timed log line ("Cloud/Log/Times"): when the line was
// written and by which thread, in one fixed form that a reader splits off:
//
//   "[" MICROSECONDS " " THREAD "] " then the line as it is without times
//
// MICROSECONDS is the time since the library attached (its process attach),
// from the performance counter (as log/line_counter.h reads it), and
// THREAD the writing thread's id as GetCurrentThreadId gives it; both in
// decimal, without leading zeros or padding. No line of the tracers starts
// with '[', so a reader tells a timed line by its first byte. Portable: the
// caller reads the clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorva {

/// Room for the longest prefix and its NUL: twenty digits of time, ten of
/// thread, the brackets and the two spaces.
inline constexpr size_t kLinePrefixSize = 36;

/// Writes the prefix and its NUL into `out` (kLinePrefixSize bytes);
/// answers its length.
size_t FormatLinePrefix(char* out, uint64_t microseconds, uint32_t thread) noexcept;

/// Counter ticks from `from` to `to` as whole microseconds at `frequency`
/// ticks a second (0 when the counter went back or has no frequency),
/// without the overflow of multiplying the ticks first.
uint64_t MicrosecondsBetween(int64_t from, int64_t to, int64_t frequency) noexcept;

/// The clock of the prefixes: the counter's reading at their time 0 and its
/// frequency, taken once. Prefix() makes the very bytes of
/// FormatLinePrefix(out, MicrosecondsBetween(from, now, frequency), thread)
/// with less work, as every line pays for it: one division of the ticks
/// into seconds and the rest (a single machine division on 32-bit too),
/// the rest into microseconds by 32-bit arithmetic where the frequency is
/// a whole number of megahertz (Wine's 10 MHz, Windows' usual 10 MHz), and
/// the digits two at a time without a 64-bit division each.
class LineClock {
 public:
  LineClock() = default;
  LineClock(int64_t from, int64_t frequency) noexcept;

  /// Writes the prefix of a line read at `now` by `thread` and its NUL into
  /// `out` (kLinePrefixSize bytes); answers its length.
  size_t Prefix(char* out, int64_t now, uint32_t thread) const noexcept;

  /// MicrosecondsBetween(from, now, frequency).
  uint64_t Microseconds(int64_t now) const noexcept {
    return MicrosecondsBetween(from_, now, frequency_);
  }

 private:
  int64_t from_ = 0;
  int64_t frequency_ = 0;
  // Ticks a microsecond when the frequency is a whole number of megahertz
  // that fits 32 bits; 0 otherwise.
  uint32_t ticksPerMicrosecond_ = 0;
};

}  // namespace zorva
