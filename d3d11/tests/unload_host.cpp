// A host that loads Trevan11 at run time instead of importing it, and
// releases it again, as a game with a plug-in renderer does.
//
//   unload_host cloud    releasing Trevan11 releases both libraries it
//                        loaded, the cloud runtime library and d3d11.dll
//                        (their order cannot be seen from here: the loader
//                        defers the unloads that DllMain asks for until the
//                        outermost release is done)
//   unload_host reload   Logging mode: each load writes a whole log that the
//                        release lets go of, and a later load in the same
//                        process logs again into the same file, started anew;
//                        the last load stays loaded until the process ends
//   unload_host cramped  Logging mode with the mapped writer, loaded in a
//                        32-bit process whose address space is taken but for
//                        holes too small for that writer's table of chunks:
//                        the log is written all the same (on 64-bit there is
//                        no filling the space, and it says "skipped")
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interposer/tests/host_support.h"

namespace {

char g_ours[MAX_PATH];

int Cloud() {
  char platform[MAX_PATH];
  GetSystemDirectoryA(platform, MAX_PATH);
  std::strcat(platform, "\\d3d11.dll");
  HMODULE module = LoadLibraryA(g_ours);
  if (!module || !GetModuleHandleA("cloud11.dll") || !GetModuleHandleA(platform)) {
    std::printf("FAILED: Trevan11, its cloud library and d3d11.dll are not all loaded\n");
    return 1;
  }
  FreeLibrary(module);
  const bool cloudGone = GetModuleHandleA("cloud11.dll") == nullptr;
  const bool platformGone = GetModuleHandleA(platform) == nullptr;
  std::printf("cloud library %s, platform %s\n", cloudGone ? "released" : "still loaded",
              platformGone ? "released" : "still loaded");
  return cloudGone && platformGone ? 0 : 1;
}

// The whole log, or "<cannot open>" while somebody holds it.
std::string ReadLog(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return "<cannot open>";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Loads Trevan11 and makes `calls` traced calls; the platform answers this
// entry at once, without threads of its own.
HMODULE LoadAndCall(int calls) {
  HMODULE module = LoadLibraryA(g_ours);
  if (!module) return nullptr;
  for (int i = 0; i < calls; ++i) zorva::testing::CallRegisterLayers(module);
  return module;
}

std::string ExpectedLog(int calls, bool detached) {
  std::string text = "DllMain: ProcessAttach\r\n";
  for (int i = 0; i < calls; ++i) text += "CoreRegisterLayers()\r\n";
  if (detached) text += "DllMain: ProcessDetach\r\n";
  return text;
}

int Reload() {
  char name[64];
  std::snprintf(name, sizeof name, "ZorvaD3D11_%05lu.log",
                static_cast<unsigned long>(GetCurrentProcessId()));
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  int failures = 0;
  // Three calls, then two: the second load's file must not keep the first's tail.
  for (int calls : {3, 2}) {
    HMODULE module = LoadAndCall(calls);
    if (!module) {
      std::printf("FAILED: Trevan11 does not load\n");
      return 1;
    }
    if (ReadLog(name) != "<cannot open>") {
      std::printf("FAILED: the log is not held while the library is loaded\n");
      ++failures;
    }
    FreeLibrary(module);
    const std::string log = ReadLog(name);
    if (log != ExpectedLog(calls, true)) {
      std::printf("FAILED: after release %d the log reads \"%s\"\n", calls, log.c_str());
      ++failures;
    }
  }
  // Loaded until the end: the process's own end must still close the log
  // with the detach line, which the test reads after we are gone.
  if (!LoadAndCall(1)) return 1;
  return failures ? 1 : 0;
}

#ifndef _WIN64
// Loads every library that `path` imports (they need room of their own).
bool LoadImportsOf(const char* path) {
  HMODULE image = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return false;
  const auto* base =
      reinterpret_cast<const BYTE*>(reinterpret_cast<uintptr_t>(image) & ~uintptr_t{3});
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool loaded = imports.VirtualAddress != 0;
  for (const auto* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       loaded && d->Name; ++d) {
    loaded = LoadLibraryA(reinterpret_cast<const char*>(base + d->Name)) != nullptr;
  }
  FreeLibrary(image);
  return loaded;
}
#endif

int Cramped() {
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
#ifdef _WIN64
  std::printf("skipped: a 64-bit address space cannot be filled\n");
  return 0;
#else
  // The platform's library and every library ours imports are loaded while
  // there is room: our attach then finds them loaded.
  char platform[MAX_PATH];
  GetSystemDirectoryA(platform, MAX_PATH);
  std::strcat(platform, "\\d3d11.dll");
  if (!LoadLibraryA(platform) || !LoadImportsOf(g_ours)) {
    std::printf("FAILED: the platform's d3d11.dll or our imports do not load\n");
    return 1;
  }
  // Every free 64 KiB of the address space reserved, then holes of 1.5 MiB
  // given back: room for our image (about 1 MiB) and the heap's growth, but
  // for nothing of 2 MiB.
  constexpr uintptr_t kGranule = 64 << 10;
  constexpr int kHole = 24;
  std::vector<uintptr_t> taken;
  taken.reserve(1 << 16);
  while (void* p = VirtualAlloc(nullptr, kGranule, MEM_RESERVE, PAGE_NOACCESS)) {
    taken.push_back(reinterpret_cast<uintptr_t>(p));
  }
  std::sort(taken.begin(), taken.end());
  int holes = 0;
  for (size_t i = 0; i + kHole < taken.size() && holes < 48;) {
    if (taken[i + kHole - 1] != taken[i] + (kHole - 1) * kGranule) {
      ++i;
      continue;
    }
    for (int k = 0; k < kHole; ++k) {
      VirtualFree(reinterpret_cast<void*>(taken[i + k]), 0, MEM_RELEASE);
      taken[i + k] = 0;
    }
    ++holes;
    i += kHole + 1;  // one granule kept between holes
  }
  void* table = VirtualAlloc(nullptr, 2 << 20, MEM_RESERVE, PAGE_NOACCESS);
  const bool filled = holes > 0 && table == nullptr;
  if (table) VirtualFree(table, 0, MEM_RELEASE);
  HMODULE module = filled ? LoadAndCall(2) : nullptr;
  const DWORD error = GetLastError();
  if (module) FreeLibrary(module);
  for (uintptr_t p : taken) {
    if (p) VirtualFree(reinterpret_cast<void*>(p), 0, MEM_RELEASE);
  }
  if (!filled) {
    std::printf("FAILED: the address space could not be filled (%d holes)\n", holes);
    return 1;
  }
  if (!module) {
    std::printf("FAILED: Trevan11 does not load in the holes left (error %lu)\n", error);
    return 1;
  }
  char name[64];
  std::snprintf(name, sizeof name, "ZorvaD3D11_%05lu.log",
                static_cast<unsigned long>(GetCurrentProcessId()));
  const std::string log = ReadLog(name);
  if (log != ExpectedLog(2, true)) {
    std::printf("FAILED: the log reads \"%s\"\n", log.c_str());
    return 1;
  }
  std::printf("ok cramped\n");
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  GetModuleFileNameA(nullptr, g_ours, MAX_PATH);
  std::strcpy(std::strrchr(g_ours, '\\') + 1, "d3d11.dll");
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "cloud") return Cloud();
  if (scenario == "reload") return Reload();
  if (scenario == "cramped") return Cramped();
  std::printf("usage: unload_host cloud|reload|cramped\n");
  return 2;
}
