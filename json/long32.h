// Internal: base-10 text to a 32-bit integer, the way the standard
// string-to-long conversion reads it, but saturating at the 32-bit bounds on
// every platform (long is 64 bits on Linux and 32 bits on Windows).
#pragma once

#include <cstdint>

namespace zorva::json::detail {

/// Skips leading whitespace, takes an optional sign and then digits up to the
/// first byte that is not a digit. No digits give 0; a magnitude beyond the
/// 32-bit range gives INT32_MIN or INT32_MAX.
inline int32_t toLong32(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  constexpr int64_t kLimit = int64_t{1} << 31;  // |INT32_MIN|
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) magnitude = kLimit + 1;  // saturated; stay small
  }
  if (negative) return magnitude >= kLimit ? INT32_MIN : static_cast<int32_t>(-magnitude);
  return magnitude >= kLimit ? INT32_MAX : static_cast<int32_t>(magnitude);
}

}  // namespace zorva::json::detail
