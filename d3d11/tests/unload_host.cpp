// A host that loads Trevan11 at run time instead of importing it, and
// releases it again: that must release both libraries Trevan11 loaded, the
// cloud runtime library and the platform's d3d11.dll. (Their order cannot be
// seen from here: the loader defers the unloads that DllMain asks for until
// the outermost release is done.)
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
  char ours[MAX_PATH], platform[MAX_PATH];
  GetModuleFileNameA(nullptr, ours, MAX_PATH);
  std::strcpy(std::strrchr(ours, '\\') + 1, "d3d11.dll");
  GetSystemDirectoryA(platform, MAX_PATH);
  std::strcat(platform, "\\d3d11.dll");

  HMODULE module = LoadLibraryA(ours);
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
