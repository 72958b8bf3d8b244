// What the two sample hosts share: their window, how they report a failed
// call, and the shape of their main.
#pragma once

#include <windows.h>

#include <cstdio>

namespace sample {

constexpr UINT kWidth = 256;
constexpr UINT kHeight = 256;

// Reports a failed call by name, so a log of a failing run can be matched
// to the step that stopped it.
inline bool failed(HRESULT hr, const char* call) {
  if (SUCCEEDED(hr)) return false;
  std::printf("%s failed: HRESULT 0x%08lX\n", call, static_cast<unsigned long>(hr));
  return true;
}

// A device or swap chain needs a window; nobody looks at it, so it stays
// hidden. Its client area is kWidth by kHeight.
inline HWND createWindow(const char* name) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) return nullptr;
  RECT rect = {0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowA(wc.lpszClassName, name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                       rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                       wc.hInstance, nullptr);
}

// The whole program around `run`: a window, the steps run prints, and
// "done" as the last line when everything worked and was released.
inline int main(const char* name, int (*run)(HWND window)) {
  // Unbuffered, so a crash inside Direct3D still shows the last step reached.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  HWND window = createWindow(name);
  if (!window) {
    std::printf("CreateWindowA failed: error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf("created window\n");
  const int rc = run(window);
  DestroyWindow(window);
  if (rc != 0) return rc;
  std::printf("released everything\n");
  std::printf("done\n");
  return 0;
}

}  // namespace sample
