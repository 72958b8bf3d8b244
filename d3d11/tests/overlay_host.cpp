// A game with an overlay in its process: the overlay hooks Direct3D the
// ways real ones do (overlay_patcher.h), reading what it hooks from the
// objects' method tables after d3d11.dll made them, and the game then draws
// a few frames.
//
//   overlay_host SCENARIO none|system|logging
//
// The mode says only what the test put beside the host (nothing, or
// Trevan11 as d3d11.dll in System or Logging mode); the host does the same
// in each. Its detours record every call they get (the object and the
// arguments), and the host records the calls it makes of the hooked method:
// each call the detour gets must be one of those, and the hooked object's
// calls must all reach it, call for call. Which calls of other objects
// reach it too is the platform's own (Wine's immediate and deferred
// contexts share their code), so the results list them for the test to
// compare with the run without us. It prints
// what the log must show as "log: LINE" (the draws, presents and resizes,
// in order), the results that nothing may change as "same: TEXT", a failed
// check as "FAILED: ...", a hook the patcher cannot write as "FAILED:
// cannot hook ...", and at the end "ok SCENARIO".
#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11/tests/d3d11_support.h"
#include "d3d11/tests/overlay_patcher.h"
#include "interposer/tests/host_support.h"

namespace {

using zorva::testing::Check;
using zorva::testing::Log;
using zorva::testing::Print;
using zorva::testing::Same;

void Failed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print("FAILED", format, args);
  va_end(args);
  ++zorva::testing::g_failures;
}

void** Table(const void* object) { return *static_cast<void** const*>(object); }

// The methods an overlay hooks, with their positions in the platform
// headers' method order.
enum class Method { kPresent, kRelease, kOMSetRenderTargets, kDraw };
struct MethodInfo {
  const char* name;
  size_t index;
  bool ofSwapChain;  // else of the immediate context
};
constexpr MethodInfo kMethods[] = {
    {"IDXGISwapChain::Present", 8, true},
    {"IDXGISwapChain::Release", 2, true},
    {"ID3D11DeviceContext::OMSetRenderTargets", 33, false},
    {"ID3D11DeviceContext::Draw", 13, false},
};
// The frames also call the device's own entry 33, CheckFeatureSupport,
// which an address read from the context's entry 33 must never receive.

enum class Kind { kInline, kEntry, kShadow, kFactoryFirst };

struct Scenario {
  const char* name;
  Kind kind;
  Method method;
  // A shadow table's length: the entries copied.
  size_t shadowLength;
};
constexpr Scenario kScenarios[] = {
    {"inline-present", Kind::kInline, Method::kPresent, 0},
    {"inline-release", Kind::kInline, Method::kRelease, 0},
    {"inline-omsetrendertargets", Kind::kInline, Method::kOMSetRenderTargets, 0},
    {"inline-draw", Kind::kInline, Method::kDraw, 0},
    {"entry-present", Kind::kEntry, Method::kPresent, 0},
    {"entry-draw", Kind::kEntry, Method::kDraw, 0},
    // IDXGISwapChain's 18 methods; the first 64 of the context's.
    {"shadow-swapchain", Kind::kShadow, Method::kPresent, 18},
    {"shadow-context", Kind::kShadow, Method::kDraw, 64},
    // Counts in a detour of its own (WriteCountingDetour), not by method.
    {"factory-first", Kind::kFactoryFirst, Method::kPresent, 0},
};

// One call of the hooked method: the object and up to three arguments.
struct Call {
  const void* self;
  uintptr_t a, b, c;
  bool operator==(const Call& o) const {
    return self == o.self && a == o.a && b == o.b && c == o.c;
  }
};

const Scenario* g_scenario = nullptr;
bool g_hooked = false;
const void* g_hookedObject = nullptr;  // whose table the hook was read from
void* g_next = nullptr;                // what a detour calls on
SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<Call> g_received;  // by the detours
std::vector<Call> g_made;      // by the host, of the hooked method

void Received(const Call& call) {
  AcquireSRWLockExclusive(&g_lock);
  g_received.push_back(call);
  ReleaseSRWLockExclusive(&g_lock);
}

// The host made `call` of `method`, of any object: the hooked object's
// must reach the detour, and without us some others may too (Wine's
// immediate and deferred contexts share their code).
void Made(Method method, const Call& call) {
  if (!g_hooked || method != g_scenario->method) return;
  g_made.push_back(call);
}

HRESULT STDMETHODCALLTYPE DetourPresent(IDXGISwapChain* self, UINT sync, UINT flags) {
  Received({self, sync, flags, 0});
  return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT)>(g_next)(
      self, sync, flags);
}

ULONG STDMETHODCALLTYPE DetourRelease(IUnknown* self) {
  Received({self, 0, 0, 0});
  return reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(IUnknown*)>(g_next)(self);
}

void STDMETHODCALLTYPE DetourOMSetRenderTargets(ID3D11DeviceContext* self, UINT count,
                                                ID3D11RenderTargetView* const* views,
                                                ID3D11DepthStencilView* depth) {
  Received({self, count, count && views ? reinterpret_cast<uintptr_t>(views[0]) : 0,
            reinterpret_cast<uintptr_t>(depth)});
  reinterpret_cast<void(STDMETHODCALLTYPE*)(
      ID3D11DeviceContext*, UINT, ID3D11RenderTargetView* const*, ID3D11DepthStencilView*)>(g_next)(
      self, count, views, depth);
}

void STDMETHODCALLTYPE DetourDraw(ID3D11DeviceContext* self, UINT vertices, UINT start) {
  Received({self, vertices, start, 0});
  reinterpret_cast<void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT, UINT)>(g_next)(
      self, vertices, start);
}

void* DetourOf(Method method) {
  switch (method) {
    case Method::kPresent: return reinterpret_cast<void*>(&DetourPresent);
    case Method::kRelease: return reinterpret_cast<void*>(&DetourRelease);
    case Method::kOMSetRenderTargets: return reinterpret_cast<void*>(&DetourOMSetRenderTargets);
    case Method::kDraw: return reinterpret_cast<void*>(&DetourDraw);
  }
  return nullptr;
}

// What a frame draws with, and what the host knows of each object.
struct Scene {
  HWND window = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  ID3D11DeviceContext* deferred = nullptr;
  IDXGIFactory2* factory = nullptr;
  IDXGISwapChain1* swapChain = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  ID3D11Buffer* indices = nullptr;
};

std::string Role(const Scene& s, const void* p) {
  if (p == s.swapChain) return "the swap chain";
  if (p == s.device) return "the device";
  if (p == s.context) return "the immediate context";
  if (p == s.deferred) return "the deferred context";
  return "another object " + zorva::testing::PointerText(reinterpret_cast<uintptr_t>(p));
}

// The calls a frame makes, each through a helper that records what the
// host called and prints the line the log must show.
void SetTargets(ID3D11DeviceContext* c, UINT count, ID3D11RenderTargetView* const* views) {
  Made(Method::kOMSetRenderTargets,
       {c, count, count ? reinterpret_cast<uintptr_t>(views[0]) : 0, 0});
  c->OMSetRenderTargets(count, views, nullptr);
}

void Draw(ID3D11DeviceContext* c, UINT vertices, UINT start) {
  Made(Method::kDraw, {c, vertices, start, 0});
  Log("ID3D11DeviceContext::Draw(%u, %u)", vertices, start);
  c->Draw(vertices, start);
}

void DrawIndexed(ID3D11DeviceContext* c, UINT indices, UINT start, INT base) {
  Log("ID3D11DeviceContext::DrawIndexed(%u, %u, %d)", indices, start, base);
  c->DrawIndexed(indices, start, base);
}

HRESULT Present(IDXGISwapChain* swapChain, UINT sync, UINT flags) {
  Made(Method::kPresent, {swapChain, sync, flags, 0});
  Log("IDXGISwapChain::Present()");
  return swapChain->Present(sync, flags);
}

// Every Release the host makes while hooked goes through here.
ULONG Release(IUnknown* object) {
  Made(Method::kRelease, {object, 0, 0, 0});
  return object->Release();
}

// An AddRef and Release pair on each object: only the hooked one's Release
// may reach a Release detour.
void TouchCounts(const Scene& s) {
  s.swapChain->AddRef();
  Same("swap chain Release %lu", Release(s.swapChain));
  s.device->AddRef();
  Same("device Release %lu", Release(s.device));
  s.context->AddRef();
  Same("context Release %lu", Release(s.context));
}

IDXGISwapChain1* CreateSwapChain(IDXGIFactory2* factory, ID3D11Device* device, HWND window) {
  const DXGI_SWAP_CHAIN_DESC1 desc = zorva::testing::FlipSwapChainDesc();
  IDXGISwapChain1* swapChain = nullptr;
  const HRESULT hr =
      factory->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swapChain);
  Same("CreateSwapChainForHwnd %08lX", static_cast<unsigned long>(hr));
  Check(SUCCEEDED(hr) && swapChain, "a swap chain");
  return swapChain;
}

bool CreateTarget(Scene& s) {
  ID3D11Texture2D* backBuffer = nullptr;
  HRESULT hr =
      s.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer));
  Same("GetBuffer %08lX", static_cast<unsigned long>(hr));
  if (!backBuffer) return false;
  hr = s.device->CreateRenderTargetView(backBuffer, nullptr, &s.target);
  Same("CreateRenderTargetView %08lX", static_cast<unsigned long>(hr));
  Release(backBuffer);
  return s.target != nullptr;
}

// The device, its context, a deferred context, the device's factory as a
// game finds it, and a swap chain of it with its render target.
bool CreateScene(Scene& s) {
  s.window = zorva::testing::TestWindow();
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                 D3D11_SDK_VERSION, &s.device, nullptr, &s.context);
  Same("D3D11CreateDevice %08lX", static_cast<unsigned long>(hr));
  if (!s.device || !s.context) {
    Failed("no device");
    return false;
  }
  hr = s.device->CreateDeferredContext(0, &s.deferred);
  Same("CreateDeferredContext %08lX", static_cast<unsigned long>(hr));
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  s.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice));
  if (dxgiDevice) dxgiDevice->GetAdapter(&adapter);
  if (adapter) adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&s.factory));
  if (adapter) Release(adapter);
  if (dxgiDevice) Release(dxgiDevice);
  if (!s.factory || !s.deferred) {
    Failed("no factory or no deferred context");
    return false;
  }
  s.swapChain = CreateSwapChain(s.factory, s.device, s.window);
  if (!s.swapChain || !CreateTarget(s)) return false;
  static const uint16_t indexData[6] = {0, 1, 2, 2, 1, 0};
  const D3D11_SUBRESOURCE_DATA initial = {indexData, 0, 0};
  const D3D11_BUFFER_DESC indexDesc = {
      sizeof indexData, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
  hr = s.device->CreateBuffer(&indexDesc, &initial, &s.indices);
  Same("CreateBuffer %08lX", static_cast<unsigned long>(hr));
  return s.indices != nullptr;
}

// The swap chain's buffers made anew at the same size, through its table,
// with the views on them let go first.
void Resize(Scene& s) {
  SetTargets(s.context, 0, nullptr);
  Release(s.target);
  s.target = nullptr;
  Log("IDXGISwapChain::ResizeBuffers(0, 64, 64, UNKNOWN, 0x0)");
  const HRESULT hr = s.swapChain->ResizeBuffers(0, 64, 64, DXGI_FORMAT_UNKNOWN, 0);
  Same("ResizeBuffers %08lX", static_cast<unsigned long>(hr));
  CreateTarget(s);
}

constexpr int kFrames = 5;

// A game's frames: targets and state on the immediate context, draws of
// both kinds, a deferred context recording draws of its own (with other
// vertex counts, so that the log tells them apart), calls of the device's
// entry 33, reference counts, and a present; the swap chain resized after
// the second. Uses only entries that a 64-entry copy of the context's table
// and an 18-entry copy of the swap chain's hold.
void Frames(Scene& s) {
  for (int frame = 0; frame < kFrames; ++frame) {
    SetTargets(s.context, 1, &s.target);
    s.context->IASetIndexBuffer(s.indices, DXGI_FORMAT_R16_UINT, 0);
    s.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    for (int i = 0; i <= frame % 3; ++i) Draw(s.context, 3, frame * 10 + i);
    for (int i = 0; i <= frame % 2; ++i) DrawIndexed(s.context, 6, 0, frame - i);
    for (int i = 0; i < 2; ++i) Draw(s.deferred, 4, frame * 10 + i);
    D3D11_FEATURE_DATA_THREADING threading{};
    const HRESULT feature =
        s.device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof threading);
    Same("CheckFeatureSupport %08lX %d %d", static_cast<unsigned long>(feature),
         threading.DriverConcurrentCreates, threading.DriverCommandLists);
    TouchCounts(s);
    Same("Present %08lX", static_cast<unsigned long>(Present(s.swapChain, 0, 0)));
    if (frame == 1) Resize(s);
  }
}

// A call as the results show it: its object by role, pointers as whether
// they are null, so that it reads the same in every run.
std::string Describe(const Scene& s, const Call& call) {
  char text[128];
  switch (g_scenario->method) {
    case Method::kRelease: text[0] = '\0'; break;
    case Method::kOMSetRenderTargets:
      std::snprintf(text, sizeof text, " (%u, %s, %s)", static_cast<unsigned>(call.a),
                    call.b ? "a view" : "none", call.c ? "a view" : "none");
      break;
    default:
      std::snprintf(text, sizeof text, " (%u, %u)", static_cast<unsigned>(call.a),
                    static_cast<unsigned>(call.b));
  }
  return Role(s, call.self) + text;
}

std::vector<Call> Of(const std::vector<Call>& calls, const void* self) {
  std::vector<Call> of;
  for (const Call& call : calls) {
    if (call.self == self) of.push_back(call);
  }
  return of;
}

// Whether `part` is `whole` with some calls left out, in its order.
bool Within(const std::vector<Call>& part, const std::vector<Call>& whole) {
  size_t next = 0;
  for (const Call& call : part) {
    while (next < whole.size() && !(whole[next] == call)) ++next;
    if (next == whole.size()) return false;
    ++next;
  }
  return true;
}

// The calls the detour got against those the host made, object by object:
// the hooked object's, every one and nothing else; another object's, only
// calls the host made of the method on it. Which of those reach the detour
// is the platform's choice: the results show them, for the test to compare
// with the run without us.
void CheckCalls(const Scene& s) {
  const MethodInfo& method = kMethods[static_cast<int>(g_scenario->method)];
  AcquireSRWLockExclusive(&g_lock);
  const std::vector<Call> received = g_received;
  ReleaseSRWLockExclusive(&g_lock);
  Same("%s: the detour got %u calls", method.name, static_cast<unsigned>(received.size()));
  for (const Call& call : received) Same("detour: %s", Describe(s, call).c_str());
  Check(!Of(g_made, g_hookedObject).empty(), "the host made calls of the hooked method");
  std::vector<const void*> objects = {g_hookedObject};
  for (const Call& call : received) {
    if (std::find(objects.begin(), objects.end(), call.self) == objects.end()) {
      objects.push_back(call.self);
    }
  }
  for (const void* object : objects) {
    const std::vector<Call> got = Of(received, object);
    const std::vector<Call> made = Of(g_made, object);
    if (object == g_hookedObject ? got == made : Within(got, made)) continue;
    Failed("%s: %u calls of %s reached the detour; the host made %u of the method on it%s",
           method.name, static_cast<unsigned>(got.size()), Role(s, object).c_str(),
           static_cast<unsigned>(made.size()),
           object == g_hookedObject ? ", all of which must reach it" : "");
  }
}

// The scene let go: the context's state and work first, while its table
// is whole again.
void ReleaseScene(Scene& s) {
  ID3D11CommandList* list = nullptr;
  const HRESULT hr = s.deferred->FinishCommandList(FALSE, &list);
  Same("FinishCommandList %08lX", static_cast<unsigned long>(hr));
  if (list) Release(list);
  s.context->ClearState();
  s.context->Flush();
  if (s.indices) Release(s.indices);
  if (s.target) Release(s.target);
  Same("swap chain last Release %lu", Release(s.swapChain));
  Release(s.factory);
  Release(s.deferred);
  Same("context last Release %lu", Release(s.context));
  Same("device last Release %lu", Release(s.device));
  DestroyWindow(s.window);
}

// An object led to a shadow table: what it pointed at before, and the
// copy's memory.
struct Shadow {
  void* object;
  void** saved;
  void** block;
};

// Hooks of the first three kinds on a scene already made: the address, or
// the table, read from the object as it is now.
bool Hook(Scene& s, Shadow* shadowed) {
  const MethodInfo& method = kMethods[static_cast<int>(g_scenario->method)];
  void* object = method.ofSwapChain ? static_cast<void*>(s.swapChain) : s.context;
  g_hookedObject = object;
  void** table = Table(object);
  void* detour = DetourOf(g_scenario->method);
  switch (g_scenario->kind) {
    case Kind::kInline: {
      void* code = table[method.index];
      const std::string began = overlay::Bytes(static_cast<const uint8_t*>(code), 16);
      std::string why;
      if (!overlay::HookInline(code, detour, &g_next, &why)) {
        Failed("%s of %s: %s", method.name, Role(s, object).c_str(), why.c_str());
        return false;
      }
      std::printf("hooked %s of %s in code that began %s\n", method.name, Role(s, object).c_str(),
                  began.c_str());
      break;
    }
    case Kind::kEntry:
      g_next = overlay::ReplaceEntry(&table[method.index], detour);
      if (!g_next) {
        Failed("cannot hook: the entry of %s cannot be written", method.name);
        return false;
      }
      break;
    case Kind::kShadow: {
      // A copy of exactly the entries counted, as shadow-table hookers
      // make it; the word before it holds nothing.
      const size_t length = g_scenario->shadowLength;
      void** block = static_cast<void**>(std::calloc(length + 1, sizeof(void*)));
      void** shadow = block + 1;
      std::memcpy(shadow, table, length * sizeof(void*));
      g_next = shadow[method.index];
      shadow[method.index] = detour;
      *shadowed = {object, table, block};
      *static_cast<void***>(object) = shadow;
      break;
    }
    case Kind::kFactoryFirst: return false;
  }
  g_hooked = true;
  return true;
}

// Hooks of code, of an entry or of a shadow table, then the frames.
void HookedFrames() {
  Scene s;
  if (!CreateScene(s)) return;
  Shadow shadowed = {};
  if (!Hook(s, &shadowed)) return;
  Frames(s);
  // The shadow-table hooker unhooks: the object's table pointer as it was.
  if (shadowed.object) {
    *static_cast<void***>(shadowed.object) = shadowed.saved;
    std::free(shadowed.block);
  }
  // A careful table-entry hooker restores only its own entry.
  if (g_scenario->kind == Kind::kEntry) {
    const MethodInfo& method = kMethods[static_cast<int>(g_scenario->method)];
    void** entry = &Table(g_hookedObject)[method.index];
    if (*entry == DetourOf(g_scenario->method)) overlay::ReplaceEntry(entry, g_next);
  }
  ReleaseScene(s);
  CheckCalls(s);
}

// What the factory's detour of its own memory counts.
volatile LONG g_factoryCalls = 0;
void* volatile g_factoryCaller = nullptr;

// A hooker that comes first: CreateSwapChainForHwnd hooked in the table of
// a factory of its own before any device is made, swap chains made through
// the game's factory, then unhooked (its entry restored only if the table
// still holds it) and its detour's memory freed; swap chains made after
// that must work as they do without it.
void FactoryFirst() {
  constexpr size_t kCreateSwapChainForHwnd = 15;  // IDXGIFactory2's
  IDXGIFactory2* own = nullptr;
  HRESULT hr = CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&own));
  Same("CreateDXGIFactory1 %08lX", static_cast<unsigned long>(hr));
  if (!own) {
    Failed("no factory of the hooker's own");
    return;
  }
  void** table = Table(own);
  void** entry = &table[kCreateSwapChainForHwnd];
  void* original = *entry;
  void* detour = overlay::WriteCountingDetour(&g_factoryCalls, &g_factoryCaller, original);
  if (!detour || !overlay::ReplaceEntry(entry, detour)) {
    Failed("cannot hook: the factory's CreateSwapChainForHwnd");
    return;
  }
  own->Release();

  Scene s;
  if (!CreateScene(s)) return;
  Check(Table(s.factory) == table, "the game's factory shares the hooked table");
  HWND second = zorva::testing::TestWindow();
  IDXGISwapChain1* other = CreateSwapChain(s.factory, s.device, second);
  if (other) Same("second swap chain Release %lu", other->Release());
  DestroyWindow(second);
  Same("the detour got %ld calls", static_cast<long>(g_factoryCalls));
  Check(g_factoryCalls == 2, "the detour got both CreateSwapChainForHwnd calls");
  Check(g_factoryCaller == s.factory, "the detour got the game's factory");

  // Unhooking: only its own entry goes back; then its code is gone.
  const bool own_entry = *entry == detour;
  if (own_entry) overlay::ReplaceEntry(entry, original);
  std::printf("unhooked: %s\n", own_entry ? "entry restored" : "entry left as another set it");
  Check(VirtualFree(detour, 0, MEM_RELEASE) != FALSE, "the detour's memory freed");

  Frames(s);
  HWND third = zorva::testing::TestWindow();
  IDXGISwapChain1* later = CreateSwapChain(s.factory, s.device, third);
  if (later) {
    for (int i = 0; i < 2; ++i) {
      Same("later Present %08lX", static_cast<unsigned long>(Present(later, 0, 0)));
    }
    Same("later swap chain Release %lu", later->Release());
  }
  DestroyWindow(third);
  Same("the detour got %ld calls", static_cast<long>(g_factoryCalls));
  ReleaseScene(s);
}

void Run() {
  if (g_scenario->kind == Kind::kFactoryFirst) {
    FactoryFirst();
  } else {
    HookedFrames();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  const char* wanted = argc > 1 ? argv[1] : "";
  for (const Scenario& scenario : kScenarios) {
    if (std::strcmp(scenario.name, wanted) == 0) g_scenario = &scenario;
  }
  if (!g_scenario) {
    std::printf("usage: %s SCENARIO none|system|logging, SCENARIO one of:", argv[0]);
    for (const Scenario& scenario : kScenarios) std::printf(" %s", scenario.name);
    std::printf("\n");
    return 2;
  }
  Run();
  if (zorva::testing::g_failures) return 1;
  std::printf("ok %s\n", wanted);
  return 0;
}
