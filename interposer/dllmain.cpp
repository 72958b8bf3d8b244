// The entry function of an interposer library, compiled into each library.
// The settings record is not a static object here: the order in which the
// run time builds static objects of different sources is the linker's, so
// the record is built on its first use instead (LibrarySettings), which
// the process attach makes before it selects the tables.
#include <windows.h>

#include "interposer/library_main.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
  return zorva::LibraryMain(zorva::g_library, reason, reserved);
}
