#include "interposer/binding.h"

#include <cstring>

namespace zorva {

HMODULE LoadSystemLibrary(const LibraryDescription& library, void** slots) noexcept {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // Without the system directory there is no full path to load from, and a
  // bare or rooted name could pick up some other file of that name.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::strncat(path, "\\", MAX_PATH - std::strlen(path) - 1);
  std::strncat(path, library.systemLibrary, MAX_PATH - std::strlen(path) - 1);

  HMODULE module = LoadLibraryA(path);
  if (!module) return nullptr;
  for (size_t i = 0; i < library.entryCount; ++i) {
    slots[i] = reinterpret_cast<void*>(GetProcAddress(module, library.entries[i].name));
  }
  return module;
}

HMODULE LoadCloudLibrary(const LibraryDescription& library, const std::string& path,
                         void* const* systemSlots, void** slots) noexcept {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    MessageBoxA(nullptr, path.c_str(), library.missingLibraryCaption, 0);
    ExitProcess(library.cloudFailureExitCode);
  }
  for (size_t i = 0; i < library.entryCount; ++i) {
    const char* cloudName = library.entries[i].cloudName;
    if (!cloudName) {
      slots[i] = systemSlots[i];
      continue;
    }
    slots[i] = reinterpret_cast<void*>(GetProcAddress(module, cloudName));
    if (!slots[i]) {
      MessageBoxA(nullptr, cloudName, library.missingEntryCaption, 0);
      ExitProcess(library.cloudFailureExitCode);
    }
  }
  return module;
}

}  // namespace zorva
