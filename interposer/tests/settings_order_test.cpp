// The library's settings record is complete for any reader, including a
// static object of another file built before the accessor's own file: the
// record is built on first use, not at a point of static construction that
// the link order decides. Run with ZORVA_CONFIG naming a Logging-mode file;
// a reader that got the record before it was built would see System mode
// (zero-initialised storage).
#include "interposer/tests/settings_order.h"

#include <cstdio>

#include "interposer/library_main.h"

int main() {
  using namespace zorva;
  int failures = 0;
  for (const OrderWitness* w : {&g_builtBefore, &g_builtAfter}) {
    if (w->mode != Logging || w->record != &LibrarySettings()) {
      std::printf("%s: mode %d during static construction, expected %d (Logging)\n", w->file,
                  static_cast<int>(w->mode), static_cast<int>(Logging));
      ++failures;
    }
  }
  if (LibrarySettings().mode != Logging) {
    std::printf("the settings file was not read: mode %d\n",
                static_cast<int>(LibrarySettings().mode));
    ++failures;
  }
  std::printf(failures ? "FAILED\n" : "ok\n");
  return failures ? 1 : 0;
}
