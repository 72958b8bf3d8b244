// Trevan11's tables, settings and entry function.
#include <windows.h>

#include "d3d11/trevan11.h"
#include "interposer/library_main.h"
#include "settings/settings.h"

EntryTable ActiveTable = {};

namespace zorva::d3d11 {

EntryTable SystemTable = {};
EntryTable TracingTable = {};
EntryTable CloudTable = {};

namespace {
LibraryState g_library = {kTrevan11,  SystemTable, TracingTable,
                          CloudTable, ActiveTable, &FillTracingTable};
}  // namespace

}  // namespace zorva::d3d11

// The last static object of the library: the settings are read before
// DllMain runs for process attach.
zorva::Settings zorva::g_settings;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
  return zorva::LibraryMain(zorva::d3d11::g_library, reason, reserved);
}
