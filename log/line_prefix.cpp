#include "log/line_prefix.h"

#include <cstring>

namespace zorva {
namespace {

// By hand rather than by the formatter: the prefix goes on every line, and
// a second pass of the platform's printf would cost as much as the line's.
char* Decimal(char* out, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// "00" to "99": two digits for one 32-bit division by a constant.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

size_t DigitCount(uint32_t value) {
  size_t n = 1;
  for (uint32_t bound = 10; n < 10 && value >= bound; bound *= 10) ++n;
  return n;
}

// Exactly `n` digits of `value` (zeros in front where it has fewer), the
// last one just before `end`.
void DigitsBefore(char* end, uint32_t value, size_t n) {
  for (; n >= 2; n -= 2) {
    const uint32_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * pair, 2);
  }
  if (n == 1) *--end = static_cast<char>('0' + value % 10);
}

// `value` in decimal without leading zeros; answers the end.
char* Decimal32(char* out, uint32_t value) {
  const size_t n = DigitCount(value);
  DigitsBefore(out + n, value, n);
  return out + n;
}

// The thread's part, " THREAD] ", and the NUL; answers the whole length.
size_t EndPrefix(char* out, char* at, uint32_t thread) {
  *at++ = ' ';
  at = Decimal32(at, thread);
  *at++ = ']';
  *at++ = ' ';
  *at = '\0';
  return static_cast<size_t>(at - out);
}

}  // namespace

size_t FormatLinePrefix(char* out, uint64_t microseconds, uint32_t thread) noexcept {
  char* at = out;
  *at++ = '[';
  at = Decimal(at, microseconds);
  return EndPrefix(out, at, thread);
}

uint64_t MicrosecondsBetween(int64_t from, int64_t to, int64_t frequency) noexcept {
  if (to <= from || frequency <= 0) return 0;
  const uint64_t ticks = static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
  const uint64_t perSecond = static_cast<uint64_t>(frequency);
  return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

LineClock::LineClock(int64_t from, int64_t frequency) noexcept
    : from_(from), frequency_(frequency) {
  if (frequency > 0 && frequency <= INT64_C(0xFFFFFFFF) && frequency % 1000000 == 0) {
    ticksPerMicrosecond_ = static_cast<uint32_t>(frequency / 1000000);
  }
}

size_t LineClock::Prefix(char* out, int64_t now, uint32_t thread) const noexcept {
  // MicrosecondsBetween's time is seconds * 1000000 + rest, the rest under
  // a million: the seconds' digits, then the rest's six. Only where that
  // does not hold (no time yet, a counter gone back, seconds past 32 bits,
  // a rest that wrapped) are the digits made from the whole value.
  if (now > from_ && frequency_ > 0) {
    const uint64_t ticks = static_cast<uint64_t>(now) - static_cast<uint64_t>(from_);
    const uint64_t perSecond = static_cast<uint64_t>(frequency_);
    const uint64_t seconds = ticks / perSecond;
    const uint64_t rest = ticks - seconds * perSecond;
    // rest < perSecond, which then fits 32 bits.
    const uint64_t micros = ticksPerMicrosecond_ != 0
                                ? static_cast<uint32_t>(rest) / ticksPerMicrosecond_
                                : rest * 1000000 / perSecond;
    if (seconds <= 0xFFFFFFFFu && micros < 1000000) {
      char* at = out;
      *at++ = '[';
      if (seconds == 0) {
        at = Decimal32(at, static_cast<uint32_t>(micros));
      } else {
        at = Decimal32(at, static_cast<uint32_t>(seconds));
        DigitsBefore(at + 6, static_cast<uint32_t>(micros), 6);
        at += 6;
      }
      return EndPrefix(out, at, thread);
    }
  }
  return FormatLinePrefix(out, Microseconds(now), thread);
}

}  // namespace zorva
