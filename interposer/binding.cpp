#include "interposer/binding.h"

#include <cstring>

namespace zorva {

HMODULE LoadSystemLibrary(const char* fileName, const char* const* names, void** slots,
                          size_t count) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // Without the system directory there is no full path to load from, and a
  // bare or rooted name could pick up some other file of that name.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::strncat(path, "\\", MAX_PATH - std::strlen(path) - 1);
  std::strncat(path, fileName, MAX_PATH - std::strlen(path) - 1);

  HMODULE module = LoadLibraryA(path);
  if (!module) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    slots[i] = reinterpret_cast<void*>(GetProcAddress(module, names[i]));
  }
  return module;
}

HMODULE LoadCloudLibrary(const std::string& path, const char* const* cloudNames,
                         void* const* systemSlots, void** slots, size_t count,
                         const CloudFailure& failure) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    MessageBoxA(nullptr, path.c_str(), failure.missingLibraryCaption, 0);
    ExitProcess(failure.exitCode);
  }
  for (size_t i = 0; i < count; ++i) {
    if (!cloudNames[i]) {
      slots[i] = systemSlots[i];
      continue;
    }
    slots[i] = reinterpret_cast<void*>(GetProcAddress(module, cloudNames[i]));
    if (!slots[i]) {
      MessageBoxA(nullptr, cloudNames[i], failure.missingEntryCaption, 0);
      ExitProcess(failure.exitCode);
    }
  }
  return module;
}

}  // namespace zorva
