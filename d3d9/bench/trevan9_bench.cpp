// Figures, not a test: what Trevan9 costs a Direct3D 9 game, each against
// its floor, timed interleaved (see bench/compare.h). The library is used as
// a game uses it: loaded as d3d9.dll, its devices made through its
// Direct3DCreate9. Run from a folder holding d3d9.dll (Trevan9) and
// attach_floor9.dll, with the loader told to take the d3d9.dll beside us
// (under Wine, WINEDLLOVERRIDES=d3d9=n,b); one part per process, since the
// mode is chosen once per load:
//   trevan9_bench header|logging|attach [quick]
// ("quick" runs a handful of short rounds, to see that it works).
#include <d3d9.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/compare.h"
#include "bench/library_bench.h"
#include "log/format.h"

namespace {

using namespace zorva::bench;

// --- a device ready to draw one tiny indexed triangle -----------------------

using CreateFn = IDirect3D9*(WINAPI*)(UINT);

struct Device {
  HWND window = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
};

bool MakeDevice(HMODULE library, Device& d) {
  auto create = reinterpret_cast<CreateFn>(
      reinterpret_cast<void*>(library ? GetProcAddress(library, "Direct3DCreate9") : nullptr));
  IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
  if (!d3d) return false;
  d.window = CreateWindowA("STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           nullptr, nullptr);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 64;
  p.BackBufferHeight = 64;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = d.window;
  p.Windowed = TRUE;
  // FPU_PRESERVE: without it the runtime sets a 32-bit process's x87 unit to
  // single precision, and the benchmark's clock, seconds in a double, then
  // ticks in half milliseconds.
  const HRESULT made = d3d->CreateDevice(
      D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.window,
      D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &p, &d.device);
  d3d->Release();  // the device holds it
  if (FAILED(made) || !d.device) return false;
  // A triangle of a few pixels, already transformed.
  struct Vertex {
    float x, y, z, rhw;
  };
  const Vertex vertices[] = {{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 3, 0, 1}};
  const unsigned short indices[] = {0, 1, 2};
  if (FAILED(d.device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW,
                                          D3DPOOL_MANAGED, &d.vertices, nullptr)) ||
      FAILED(d.device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &d.indices, nullptr)))
    return false;
  void* data = nullptr;
  if (FAILED(d.vertices->Lock(0, 0, &data, 0))) return false;
  std::memcpy(data, vertices, sizeof vertices);
  d.vertices->Unlock();
  if (FAILED(d.indices->Lock(0, 0, &data, 0))) return false;
  std::memcpy(data, indices, sizeof indices);
  d.indices->Unlock();
  d.device->SetFVF(D3DFVF_XYZRHW);
  d.device->SetStreamSource(0, d.vertices, 0, sizeof(Vertex));
  d.device->SetIndices(d.indices);
  d.device->BeginScene();
  return SUCCEEDED(d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1));
}

void FreeDevice(Device& d) {
  if (d.device) {
    d.device->EndScene();
    d.device->SetIndices(nullptr);
    d.device->SetStreamSource(0, nullptr, 0, 0);
  }
  if (d.indices) d.indices->Release();
  if (d.vertices) d.vertices->Release();
  if (d.device) d.device->Release();
  if (d.window) DestroyWindow(d.window);
}

void* Table(IDirect3DDevice9* device) { return *reinterpret_cast<void**>(device); }

// One loop for every device, so that no target gets a better placement
// (noipa: nor a copy of its own).
__attribute__((noipa)) double NanosecondsPerTextureMem(IDirect3DDevice9* device, int calls) {
  SIZE_T sink = 0;
  const double start = Now();
  for (int i = 0; i < calls; ++i) sink += device->GetAvailableTextureMem();
  const double ns = (Now() - start) * 1e9 / calls;
  g_sink = sink;
  return ns;
}

__attribute__((noipa)) double MicrosecondsPerDraw(IDirect3DDevice9* device, int calls) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  return (Now() - start) * 1e6 / calls;
}

// The floor of the traced draw: its line as the hook writes it (the name
// the log gives the primitive type, given here as a constant), one
// WriteFile, and the platform's draw.
__attribute__((noipa)) double MicrosecondsPerFloorDraw(IDirect3DDevice9* device, HANDLE file,
                                                       int calls) {
  const double start = Now();
  for (int i = 0; i < calls; ++i) {
    FloorLine(file, "IDirect3DDevice9::DrawIndexedPrimitive(%s, %d, %d, %d, %d, %d)\n",
              "D3DPT_TRIANGLELIST", 0, 0, 3, 0, 1);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  }
  return (Now() - start) * 1e6 / calls;
}

// --- logging: a device of Logging mode with every call traced -------------

int Logging(const Paths& paths) {
  WriteSettingsFile("bench9_logging.json",
                    "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Calls\":[\"All\"]}}}");
  _putenv_s("ZORVA_CONFIG", "bench9_logging.json");
  HMODULE ours = LoadLibraryA(paths.ours);
  HMODULE system = LoadLibraryA(paths.system);
  Device intercepted, plain;
  if (ours == system || !MakeDevice(ours, intercepted) || !MakeDevice(system, plain) ||
      Table(intercepted.device) == Table(plain.device)) {
    std::printf("logging: set-up failed (devices, or the device was not intercepted)\n");
    return 1;
  }

  const int calls = 2000000 / g_scale;
  auto t =
      Interleave(g_rounds, {
                               [&] { return NanosecondsPerTextureMem(intercepted.device, calls); },
                               [&] { return NanosecondsPerTextureMem(plain.device, calls); },
                           });
  // The goal is in nanoseconds: the median of the rounds' differences.
  const Spread more = DifferenceOf(t[0], t[1]);
  char detail[120];
  std::snprintf(detail, sizeof detail, "%.3g ns / %.3g ns (%+.2f ns, q1..q3 %+.2f..%+.2f)",
                Quartiles(t[0]).median, Quartiles(t[1]).median, more.median, more.low, more.high);
  PrintRow("unhooked GetAvailableTextureMem, Logging: intercepted / never", RatioOf(t[0], t[1]),
           "<= +1 ns", detail);

  HANDLE file = OpenLikeTheLog("bench9_floor.log");
  const int draws = 20000 / g_scale;
  t = Interleave(g_rounds, {
                               [&] { return MicrosecondsPerDraw(intercepted.device, draws); },
                               [&] { return MicrosecondsPerFloorDraw(plain.device, file, draws); },
                               [&] { return MicrosecondsPerDraw(plain.device, draws); },
                           });
  PrintRow("hooked DrawIndexedPrimitive, Logging: Trevan9 / format+WriteFile+draw",
           RatioOf(t[0], t[1]), "<= 1.05",
           Pair(Quartiles(t[0]).median, Quartiles(t[1]).median, "us"));
  // What the platform's draw alone costs, never intercepted.
  PrintRow("  control: draw alone / format+WriteFile+draw", RatioOf(t[2], t[1]), "-",
           Pair(Quartiles(t[2]).median, Quartiles(t[1]).median, "us"));
  CloseHandle(file);
  DeleteFileA("bench9_floor.log");
  FreeDevice(intercepted);
  FreeDevice(plain);
  FreeLibrary(system);
  FreeLibrary(ours);
  return 0;
}

// --- attach: LoadLibrary + FreeLibrary ------------------------------------

int Attach(const Paths& paths) {
  WriteSettingsFile("bench9_system.json", "{\"Cloud\":{\"Mode\":\"System\"}}");
  WriteSettingsFile("bench9_logging.json", "{\"Cloud\":{\"Mode\":\"Logging\"}}");
  WriteSettingsFile("bench9_calls.json",
                    "{\"Cloud\":{\"Mode\":\"Logging\",\"Log\":{\"Calls\":[\"All\"]}}}");
  return AttachPart(paths, "Trevan9",
                    {{"no settings file", ""},
                     {"System file", "bench9_system.json"},
                     {"Logging file", "bench9_logging.json"},
                     {"Logging, Calls [\"All\"]", "bench9_calls.json"}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  TakeQuick(argc, argv);
  const Paths paths = FindPaths("d3d9.dll", "attach_floor9.dll");
  if (part == "logging") return Logging(paths);
  if (part == "attach") return Attach(paths);
  if (part == "header") {
    PrintHeader();
    return 0;
  }
  std::printf("usage: trevan9_bench header|logging|attach [quick]\n");
  return 2;
}
