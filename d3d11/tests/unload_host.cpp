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
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  GetModuleFileNameA(nullptr, g_ours, MAX_PATH);
  std::strcpy(std::strrchr(g_ours, '\\') + 1, "d3d11.dll");
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "cloud") return Cloud();
  if (scenario == "reload") return Reload();
  std::printf("usage: unload_host cloud|reload\n");
  return 2;
}
