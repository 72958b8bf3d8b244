// A Direct3D 9 game with an overlay in its process: the overlay hooks the
// device's Present, EndScene or Reset the ways real ones do
// (d3d11/tests/overlay_patcher.h), by a jump written over the code a table
// entry leads to or by the entry itself, reading it from a device of its
// own made and released before the game's ("before") or from the game's
// device ("after"); the game then draws frames and resets its device.
//
//   overlay9_host SCENARIO none|system|logging
//
// The mode says only what the test put beside the host; the host does the
// same in each. Its detour counts its calls: they must be the game's calls
// of the hooked method, call for call. It prints what the log must show as
// "log: LINE", the results nothing may change as "same: TEXT", a failed
// check as "FAILED: ...", and at the end "ok SCENARIO".
#include <d3d9.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "d3d11/tests/overlay_patcher.h"
#include "interposer/tests/host_support.h"

namespace {

using zorva::testing::Check;
using zorva::testing::Log;
using zorva::testing::Same;

enum class Method { kPresent, kEndScene, kReset };
enum class Kind { kInline, kEntry };

struct Scenario {
  const char* name;
  Kind kind;
  Method method;
  bool before;  // hooked through a device of the overlay's own, before the game's
};
constexpr Scenario kScenarios[] = {
    {"inline-present-before", Kind::kInline, Method::kPresent, true},
    {"inline-present-after", Kind::kInline, Method::kPresent, false},
    {"entry-present-before", Kind::kEntry, Method::kPresent, true},
    {"entry-present-after", Kind::kEntry, Method::kPresent, false},
    {"inline-endscene-before", Kind::kInline, Method::kEndScene, true},
    {"inline-endscene-after", Kind::kInline, Method::kEndScene, false},
    {"entry-endscene-after", Kind::kEntry, Method::kEndScene, false},
    {"inline-reset-before", Kind::kInline, Method::kReset, true},
    {"inline-reset-after", Kind::kInline, Method::kReset, false},
    {"entry-reset-after", Kind::kEntry, Method::kReset, false},
};

// The methods' places in the published order of IDirect3DDevice9.
size_t IndexOf(Method method) {
  switch (method) {
    case Method::kPresent: return 17;
    case Method::kEndScene: return 42;
    case Method::kReset: return 16;
  }
  return 0;
}

volatile LONG g_calls = 0;
void* g_next = nullptr;

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                              const RGNDATA*);
using EndSceneFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
using ResetFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);

HRESULT STDMETHODCALLTYPE DetourPresent(IDirect3DDevice9* self, const RECT* source,
                                        const RECT* dest, HWND window, const RGNDATA* dirty) {
  InterlockedIncrement(&g_calls);
  return reinterpret_cast<PresentFn>(g_next)(self, source, dest, window, dirty);
}
HRESULT STDMETHODCALLTYPE DetourEndScene(IDirect3DDevice9* self) {
  InterlockedIncrement(&g_calls);
  return reinterpret_cast<EndSceneFn>(g_next)(self);
}
HRESULT STDMETHODCALLTYPE DetourReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* params) {
  InterlockedIncrement(&g_calls);
  return reinterpret_cast<ResetFn>(g_next)(self, params);
}

void* DetourOf(Method method) {
  switch (method) {
    case Method::kPresent: return reinterpret_cast<void*>(&DetourPresent);
    case Method::kEndScene: return reinterpret_cast<void*>(&DetourEndScene);
    case Method::kReset: return reinterpret_cast<void*>(&DetourReset);
  }
  return nullptr;
}

HWND g_window = nullptr;

D3DPRESENT_PARAMETERS Params() {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 64;
  p.BackBufferHeight = 64;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = g_window;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return p;
}

IDirect3DDevice9* MakeDevice(IDirect3D9* d3d) {
  D3DPRESENT_PARAMETERS params = Params();
  IDirect3DDevice9* device = nullptr;
  const HRESULT result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
  Same("CreateDevice %08lX", result);
  return device;
}

// What the overlay does to the table entry of `device`.
bool Hook(const Scenario& scenario, IDirect3DDevice9* device) {
  void** table = *reinterpret_cast<void***>(device);
  void** entry = &table[IndexOf(scenario.method)];
  if (scenario.kind == Kind::kEntry) {
    g_next = overlay::ReplaceEntry(entry, DetourOf(scenario.method));
    return g_next != nullptr;
  }
  std::string why;
  if (!overlay::HookInline(*entry, DetourOf(scenario.method), &g_next, &why)) {
    std::printf("FAILED: cannot hook %s\n", why.c_str());
    ++zorva::testing::g_failures;
    return false;
  }
  return true;
}

// The game: frames and a reset, each call of the hooked method counted.
LONG Play(IDirect3DDevice9* device, Method hooked) {
  LONG made = 0;
  for (int frame = 0; frame < 5; ++frame) {
    if (frame == 3) {
      D3DPRESENT_PARAMETERS params = Params();
      const HRESULT reset = device->Reset(&params);
      Log("IDirect3DDevice9::Reset(Present{64x64, 1 buffers, X8R8G8B8 DISCARD, windowed, interval "
          "IMMEDIATE, depth none, 0 samples, Flags=0x0})%s",
          SUCCEEDED(reset) ? "" : " = failed");
      Same("Reset %08lX", reset);
      if (hooked == Method::kReset) ++made;
    }
    Log("IDirect3DDevice9::BeginScene()");
    Same("BeginScene %08lX", device->BeginScene());
    Same("Clear %08lX", device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 + frame, 1.0f, 0));
    Log("IDirect3DDevice9::EndScene()");
    Same("EndScene %08lX", device->EndScene());
    if (hooked == Method::kEndScene) ++made;
    const HRESULT presented = device->Present(nullptr, nullptr, nullptr, nullptr);
    Log("IDirect3DDevice9::Present(%s)%s",
        zorva::testing::PointerText(reinterpret_cast<uintptr_t>(device)).c_str(),
        SUCCEEDED(presented) ? "" : " = failed");
    Same("Present %08lX", presented);
    if (hooked == Method::kPresent) ++made;
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  const Scenario* scenario = nullptr;
  for (const Scenario& s : kScenarios) {
    if (name == s.name) scenario = &s;
  }
  if (!scenario) {
    std::printf("FAILED: no scenario \"%s\"\n", name.c_str());
    return 2;
  }
  std::printf("pid %lu\n", GetCurrentProcessId());
  g_window = zorva::testing::TestWindow();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  Check(d3d != nullptr, "a Direct3D object");
  if (!d3d) return 1;
  bool hooked = false;
  if (scenario->before) {
    // The overlay's own device, made to read the table from, then released.
    IDirect3DDevice9* own = MakeDevice(d3d);
    if (own) {
      hooked = Hook(*scenario, own);
      Same("overlay's device Release %lu", own->Release());
    }
  }
  IDirect3DDevice9* device = MakeDevice(d3d);
  if (device) {
    if (!scenario->before) hooked = Hook(*scenario, device);
    const LONG made = Play(device, scenario->method);
    Same("calls made %ld", made);
    char what[64];
    std::snprintf(what, sizeof what, "the detour got %ld of %ld calls", g_calls, made);
    Check(hooked && g_calls == made, what);
    Same("device Release %lu", device->Release());
  }
  Same("d3d Release %lu", d3d->Release());
  DestroyWindow(g_window);
  if (zorva::testing::g_failures) return 1;
  std::printf("ok %s\n", name.c_str());
  return 0;
}
