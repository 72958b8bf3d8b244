// The library entry function of Trevan11.
#include <windows.h>

#include "d3d11/trevan11.h"
#include "interposer/trace_log.h"
#include "settings/settings.h"

// The last static object of the library: the settings are read before
// DllMain runs for process attach.
zorva::Settings zorva::g_settings;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using namespace zorva;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      d3d11::SelectActiveTable();
      TraceLine("DllMain: ProcessAttach\n");
      break;
    case DLL_THREAD_ATTACH: TraceLine("DllMain: ThreadAttach\n"); break;
    case DLL_THREAD_DETACH: TraceLine("DllMain: ThreadDetach\n"); break;
    case DLL_PROCESS_DETACH:
      TraceLine("DllMain: ProcessDetach\n");
      if (d3d11::g_cloudLibrary) FreeLibrary(d3d11::g_cloudLibrary);
      if (d3d11::g_systemLibrary) FreeLibrary(d3d11::g_systemLibrary);
      break;
    default: break;
  }
  return TRUE;
}
