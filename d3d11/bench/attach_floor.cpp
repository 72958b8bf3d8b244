// The floor of the attach figure: a library that does only what Trevan11
// cannot avoid at attach, and nothing of its own. It loads the same
// companion libraries (PDH and COM, as the settings loader does) and binds
// the system d3d11.dll from the system folder by the same entry names, and
// releases it again at detach. Built with ATTACH_FLOOR_D3D9, the same for
// Trevan9 and the system d3d9.dll.
#include <objbase.h>
#include <pdh.h>
#include <windows.h>

#include <cwchar>

#ifdef ATTACH_FLOOR_D3D9
#include "d3d9/description.h"
namespace library = zorva::d3d9;
#define ATTACH_FLOOR_ENTRY_COUNT TREVAN9_ENTRY_COUNT
#define ATTACH_FLOOR_SYSTEM L"\\d3d9.dll"
#else
#include "d3d11/description.h"
namespace library = zorva::d3d11;
#define ATTACH_FLOOR_ENTRY_COUNT TREVAN11_ENTRY_COUNT
#define ATTACH_FLOOR_SYSTEM L"\\d3d11.dll"
#endif

namespace {

HMODULE g_system = nullptr;
FARPROC g_slots[ATTACH_FLOOR_ENTRY_COUNT];

void Attach() {
  DWORD version = 0;
  PdhGetDllVersion(&version);
  if (HINSTANCE library = CoLoadLibrary(nullptr, FALSE)) CoFreeLibrary(library);
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH - 12) return;
  std::wcscat(path, ATTACH_FLOOR_SYSTEM);
  g_system = LoadLibraryW(path);
  if (!g_system) return;
  int i = 0;
  for (const zorva::Entry& entry : library::kEntries) {
    g_slots[i++] =
        GetProcAddress(g_system, entry.name ? entry.name : MAKEINTRESOURCEA(entry.ordinal));
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) Attach();
  // At process exit the loader releases everything itself.
  if (reason == DLL_PROCESS_DETACH && !reserved && g_system) FreeLibrary(g_system);
  return TRUE;
}
