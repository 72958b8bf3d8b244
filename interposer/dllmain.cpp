// The entry function and the settings record of an interposer library,
// compiled into each library, last of its sources: the settings are the
// last static object to be built, so they are read before DllMain runs for
// process attach.
#include <windows.h>

#include "interposer/library_main.h"
#include "settings/settings.h"

zorva::Settings zorva::g_settings;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
  return zorva::LibraryMain(zorva::g_library, reason, reserved);
}
