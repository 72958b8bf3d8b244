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

namespace {

// By full path only, so that no file of that name elsewhere (the current
// directory, PATH) is ever taken; the library's own imports come from its
// folder, then the system's. Systems without these flags (Windows 7 before
// KB2533623) refuse them as an invalid parameter: there, the older flag
// gives the same order for a full path (its folder first), with the
// standard search after it.
HMODULE LoadByFullPath(const char* path) {
  HMODULE module = LoadLibraryExA(
      path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

}  // namespace

HMODULE LoadCloudLibrary(const LibraryDescription& library, const std::string& fullPath,
                         const std::string& setting, void* const* systemSlots,
                         void** slots) noexcept {
  HMODULE module = fullPath.empty() ? nullptr : LoadByFullPath(fullPath.c_str());
  if (!module) {
    // The full path tells an operator where the file was expected.
    MessageBoxA(nullptr, (fullPath.empty() ? setting : fullPath).c_str(),
                library.missingLibraryCaption, 0);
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
