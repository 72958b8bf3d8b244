// The prefix of a timed log line ("Cloud/Log/Times"): when the line was
// written and by which thread, in one fixed form that a reader splits off:
//
//   "[" MICROSECONDS " " THREAD "] " then the line as it is without times
//
// MICROSECONDS is the time since the library attached (its process attach),
// from the performance counter, and THREAD the writing thread's id as
// GetCurrentThreadId gives it; both in decimal, without leading zeros or
// padding. No line of the tracers starts with '[', so a reader tells a
// timed line by its first byte. Portable: the caller reads the clock.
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

}  // namespace zorva
