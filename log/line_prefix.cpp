#include "log/line_prefix.h"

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

}  // namespace

size_t FormatLinePrefix(char* out, uint64_t microseconds, uint32_t thread) noexcept {
  char* at = out;
  *at++ = '[';
  at = Decimal(at, microseconds);
  *at++ = ' ';
  at = Decimal(at, thread);
  *at++ = ']';
  *at++ = ' ';
  *at = '\0';
  return static_cast<size_t>(at - out);
}

uint64_t MicrosecondsBetween(int64_t from, int64_t to, int64_t frequency) noexcept {
  if (to <= from || frequency <= 0) return 0;
  const uint64_t ticks = static_cast<uint64_t>(to - from);
  const uint64_t perSecond = static_cast<uint64_t>(frequency);
  return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

}  // namespace zorva
