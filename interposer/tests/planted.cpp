// A library of a cloud library's name left where only a search would find
// it (the current directory): loading it runs its DllMain, which leaves
// planted-ran.txt in the current directory for the test to see. It exports
// none of a cloud library's names, so a library that did load it would also
// stop at the first one; it does export the name a test cloud library
// imports (CloudDependency), so that it loads in that dependency's place
// wherever the search reaches it.
#include <windows.h>

extern "C" __declspec(dllexport) int CloudDependency() { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE file = CreateFileA("planted-ran.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return TRUE;
}
