/*
 * Yields performance counter values, either read directly or worked out from the processor's time
 * stamp when that is cheaper. Start chooses the way, and Now follows it, reading the real counter
 * whenever stamps_ cannot answer.
 */
#include "log/line_counter.h"

#include <windows.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define ZORVA_TIME_STAMPS 1
#endif

namespace zorva {

bool DerivingPays() noexcept {
#if ZORVA_TIME_STAMPS
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return false;
  unsigned top = 0, a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0x80000000u, &top, &b, &c, &d) || top < 0x80000007u) return false;
  // Bit 8 is the invariant time stamp: without its constant rate, stamps could not be turned into
  // counter values.
  if (!__get_cpuid(0x80000007u, &a, &b, &c, &d) || (d & (1u << 8)) == 0) return false;
  // The cheapest of a few of each: a reading interrupted says nothing.
  uint64_t stamp = ~uint64_t{0}, counter = ~uint64_t{0};
  for (int i = 0; i < 16; ++i) {
    const uint64_t first = __rdtsc();
    const uint64_t second = __rdtsc();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t third = __rdtsc();
    if (second - first < stamp) stamp = second - first;
    if (third - second < counter) counter = third - second;
  }
  // Strictly more than four times: with a stamp at 20 ticks, a counter at 80 fails and one at 81
  // passes.
  return counter > 4 * stamp;
#else
  return false;
#endif
}

void LineCounter::Start(bool derive) noexcept {
  LARGE_INTEGER frequency{}, from{};
  QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart;
  // Without this, a restart that does not derive would leave Now on the earlier run's stamps.
  stamps_.Stop();
#if ZORVA_TIME_STAMPS
  if (derive && DerivingPays()) {
    const uint64_t before = __rdtsc();
    QueryPerformanceCounter(&from);
    const uint64_t after = __rdtsc();
    from_ = from.QuadPart;
    stamps_.Start(from_, frequency_, before, after);
    return;
  }
#endif
  (void)derive;
  QueryPerformanceCounter(&from);
  from_ = from.QuadPart;
}

int64_t LineCounter::Now() noexcept {
  LARGE_INTEGER now;
#if ZORVA_TIME_STAMPS
  if (stamps_.deriving()) {
    int64_t counter;
    if (stamps_.Read(__rdtsc(), &counter)) return counter;
    // The two stamps bracket the counter reading, bounding the moment it was taken for Check.
    const uint64_t before = __rdtsc();
    QueryPerformanceCounter(&now);
    const uint64_t after = __rdtsc();
    return stamps_.Check(now.QuadPart, before, after);
  }
#endif
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace zorva
