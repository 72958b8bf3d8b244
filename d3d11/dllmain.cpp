// The library entry function of Trevan11.
#include <windows.h>

#include "d3d11/trevan11.h"
#include "interposer/trace_log.h"
#include "settings/settings.h"

// The last static object of the library: the settings are read before
// DllMain runs for process attach.
zorva::Settings zorva::g_settings;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
  using namespace zorva;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // All binding happens here, under the loader's lock, on purpose: the
      // host may call an export as soon as the load returns, so the table
      // must be final by then, and a cloud library that cannot be bound
      // must stop the game (box, exit code) before any of its code runs.
      d3d11::SelectActiveTable();
      TraceLine("DllMain: ProcessAttach\n");
      break;
    case DLL_THREAD_ATTACH: TraceLine("DllMain: ThreadAttach\n"); break;
    case DLL_THREAD_DETACH: TraceLine("DllMain: ThreadDetach\n"); break;
    case DLL_PROCESS_DETACH:
      TraceLine("DllMain: ProcessDetach\n");
      // The process is ending: the other threads are gone and the loader is
      // tearing everything down. The system frees the libraries and the
      // run time the stream; releasing them here is what the platform warns
      // against.
      if (reserved) break;
      // Unloaded by the host: give back what this load took, so that the
      // libraries go with us and a later load can open the log again.
      if (d3d11::g_cloudLibrary) FreeLibrary(d3d11::g_cloudLibrary);
      if (d3d11::g_systemLibrary) FreeLibrary(d3d11::g_systemLibrary);
      CloseTraceLog();
      break;
    default: break;
  }
  return TRUE;
}
