// A host whose trace log has known contents, for the log's summary.
//
//   frames_host           an older game: one device and blit swap chain
//                         from D3D11CreateDeviceAndSwapChain, a few textures
//                         of known formats and sizes (one creation that
//                         fails), and frames of known numbers of Draws
//   frames_host timed     a game in a timed log: threads, times around its
//                         presents, a hitch, a present that fails (below)
//   frames_host modern    a current game: a flip-model swap chain from
//                         CreateSwapChainForHwnd presented with Present and
//                         Present1 in turn, frames of indexed and instanced
//                         draws and dispatches, resources of several kinds,
//                         and draws recorded on deferred contexts by threads
//                         of their own and executed on the immediate one
//
// It prints what it did, for the test to compare with zorva-log's report:
//   "frame draws: N N ..."         the draws of each presented frame
//   "draws after the last present: N"
//   "texture FORMAT SIZE COUNT"    each texture kind created (older game)
//   "failed creations: N"
// and, for the current game, as it counted its own calls:
//   "draws by method: NAME N ..."  "presents: NAME N ..."
//   "dispatches: N"  "deferred contexts: N"  "command lists executed: N"
//   "resource KIND FORMAT SIZE COUNT"  each kind of resource created
// and "done" at the end.
#include <d3d11_1.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "d3d11/tests/d3d11_support.h"
#include "interposer/tests/host_support.h"

namespace {

constexpr int kDrawsPerFrame[] = {1, 4, 0, 2, 7, 3, 3, 1};
constexpr int kDrawsAfterLastPresent = 2;

struct TextureCase {
  const char* format;
  DXGI_FORMAT value;
  UINT width, height;
  int count;
};
constexpr TextureCase kTextures[] = {
    {"R8G8B8A8_UNORM", DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 3},
    {"B8G8R8A8_UNORM", DXGI_FORMAT_B8G8R8A8_UNORM, 32, 16, 2},
    {"R16G16B16A16_FLOAT", DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, 1},
};

// A device, its context and a blit swap chain of `chainDesc`, made in one
// call as older games make them; false, said, when any is missing.
bool CreateWithSwapChain(const DXGI_SWAP_CHAIN_DESC& chainDesc, ID3D11Device** device,
                         ID3D11DeviceContext** context, IDXGISwapChain** swapChain) {
  const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0,
                                                   nullptr, 0, D3D11_SDK_VERSION, &chainDesc,
                                                   swapChain, device, nullptr, context);
  if (FAILED(hr) || !*device || !*context || !*swapChain) {
    std::printf("FAILED: D3D11CreateDeviceAndSwapChain %08lX\n", static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}

// The frames of an older game: a blit swap chain made with the device, and
// Draw alone.
int Classic() {
  HWND window = zorva::testing::TestWindow();
  const DXGI_SWAP_CHAIN_DESC chainDesc = zorva::testing::SwapChainDesc(window);
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* swapChain = nullptr;
  if (!CreateWithSwapChain(chainDesc, &device, &context, &swapChain)) return 1;
  HRESULT hr = S_OK;

  for (const TextureCase& t : kTextures) {
    D3D11_TEXTURE2D_DESC desc = zorva::testing::kTexture;
    desc.Width = t.width;
    desc.Height = t.height;
    desc.Format = t.value;
    for (int i = 0; i < t.count; ++i) {
      ID3D11Texture2D* texture = nullptr;
      hr = device->CreateTexture2D(&desc, nullptr, &texture);
      if (FAILED(hr) || !texture) {
        std::printf("FAILED: CreateTexture2D %s %08lX\n", t.format, static_cast<unsigned long>(hr));
        return 1;
      }
      texture->Release();
    }
    std::printf("texture %s %ux%ux[1] %d\n", t.format, t.width, t.height, t.count);
  }
  // A texture of no size: every runtime refuses it and gives no object.
  D3D11_TEXTURE2D_DESC empty = zorva::testing::kTexture;
  empty.Width = 0;
  ID3D11Texture2D* none = nullptr;
  hr = device->CreateTexture2D(&empty, nullptr, &none);
  if (SUCCEEDED(hr) || none) {
    std::printf("FAILED: a texture of width 0 was created\n");
    return 1;
  }
  std::printf("failed creations: 1\n");

  std::printf("frame draws:");
  for (int draws : kDrawsPerFrame) {
    for (int i = 0; i < draws; ++i) context->Draw(3, 0);
    hr = swapChain->Present(0, 0);
    if (FAILED(hr)) {
      std::printf("\nFAILED: Present %08lX\n", static_cast<unsigned long>(hr));
      return 1;
    }
    std::printf(" %d", draws);
  }
  std::printf("\n");
  for (int i = 0; i < kDrawsAfterLastPresent; ++i) context->Draw(3, 0);
  std::printf("draws after the last present: %d\n", kDrawsAfterLastPresent);

  context->ClearState();
  context->Release();
  swapChain->Release();
  device->Release();
  DestroyWindow(window);
  return 0;
}

// What the current game counts of its own calls, as it makes them.
struct Counts {
  std::map<std::string, int> draws;  // by method
  std::map<std::string, int> presents;
  int drawsThisFrame = 0;
  int dispatches = 0;
  int deferredContexts = 0;
  int listsExecuted = 0;
  std::map<std::string, int> resources;  // by "KIND FORMAT SIZE"
};
Counts g_counts;

void Drawn(const char* method) {
  ++g_counts.draws[method];
  ++g_counts.drawsThisFrame;
}

// A batch of work on one context.
struct Mix {
  int draw, indexed, instanced, indexedInstanced, dispatch;
};

void Issue(ID3D11DeviceContext* c, const Mix& mix) {
  for (int i = 0; i < mix.draw; ++i) {
    c->Draw(3, 0);
    Drawn("Draw");
  }
  for (int i = 0; i < mix.indexed; ++i) {
    c->DrawIndexed(6, 0, 0);
    Drawn("DrawIndexed");
  }
  for (int i = 0; i < mix.instanced; ++i) {
    c->DrawInstanced(3, 2, 0, 0);
    Drawn("DrawInstanced");
  }
  for (int i = 0; i < mix.indexedInstanced; ++i) {
    c->DrawIndexedInstanced(6, 2, 0, 0, 0);
    Drawn("DrawIndexedInstanced");
  }
  for (int i = 0; i < mix.dispatch; ++i) {
    c->Dispatch(1, 1, 1);
    ++g_counts.dispatches;
  }
}

// Each frame's work on the immediate context, and what a thread records for
// it on a deferred context, which the immediate context then executes
// before the present. Wine 8 crashes in the first present after an
// ExecuteCommandList (with or without Trevan11): there the frames leave the
// deferred part out, and the lists run only after the last present.
struct FrameCase {
  Mix immediate;
  Mix deferred;
};
constexpr FrameCase kFrames[] = {
    {{2, 1, 1, 1, 1}, {}},
    {{0, 3, 0, 2, 0}, {1, 1, 1, 0, 0}},
    {{1, 0, 2, 0, 2}, {}},
    {{4, 2, 1, 1, 1}, {0, 0, 2, 2, 1}},
    {{0, 0, 0, 0, 1}, {}},  // compute alone: no draw
    {{1, 1, 1, 1, 0}, {2, 0, 0, 1, 0}},
    {{3, 0, 0, 5, 0}, {}},
    {{0, 2, 2, 0, 1}, {0, 1, 0, 0, 0}},
};
// After the last present, on every runtime: the immediate context's work,
// then a list from each deferred context.
constexpr Mix kAfterImmediate = {2, 0, 1, 0, 0};
constexpr Mix kAfterDeferred[] = {{1, 1, 0, 0, 0}, {0, 0, 1, 1, 1}};

bool Created(HRESULT hr, const void* object, const char* kind, const char* format,
             const char* size) {
  if (FAILED(hr) || !object) {
    std::printf("FAILED: Create%s %s %08lX\n", kind, format, static_cast<unsigned long>(hr));
    return false;
  }
  ++g_counts.resources[std::string(kind) + " " + format + " " + size];
  return true;
}

// The state every draw of a frame runs with, on any context.
struct Targets {
  ID3D11RenderTargetView* target = nullptr;
  ID3D11DepthStencilView* depth = nullptr;
  ID3D11Buffer* indices = nullptr;

  void Bind(ID3D11DeviceContext* c) const {
    c->OMSetRenderTargets(1, &target, depth);
    c->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  }
};

struct Recording {
  ID3D11DeviceContext* context;
  const Targets* targets;
  const Mix* mix;
  HRESULT result;
  ID3D11CommandList* list;
};

DWORD WINAPI Record(void* parameter) {
  Recording& r = *static_cast<Recording*>(parameter);
  r.targets->Bind(r.context);
  Issue(r.context, *r.mix);
  r.result = r.context->FinishCommandList(FALSE, &r.list);
  return 0;
}

// Records `mix` on `deferred` on a thread of its own, waits for it (so that
// its lines stand where the host counts them), and executes the list.
bool RecordAndExecute(ID3D11DeviceContext* immediate, ID3D11DeviceContext* deferred,
                      const Targets& targets, const Mix& mix) {
  Recording r = {deferred, &targets, &mix, E_FAIL, nullptr};
  HANDLE thread = CreateThread(nullptr, 0, Record, &r, 0, nullptr);
  if (!thread) {
    std::printf("FAILED: a recording thread\n");
    return false;
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (FAILED(r.result) || !r.list) {
    std::printf("FAILED: FinishCommandList %08lX\n", static_cast<unsigned long>(r.result));
    return false;
  }
  immediate->ExecuteCommandList(r.list, FALSE);
  ++g_counts.listsExecuted;
  r.list->Release();
  // Not restored, the immediate context's state is cleared by the list.
  targets.Bind(immediate);
  return true;
}

template <typename Object>
void ReleaseAll(std::initializer_list<Object*> objects) {
  for (Object* object : objects) {
    if (object) object->Release();
  }
}

void PrintCounts(const char* title, const std::map<std::string, int>& counts) {
  std::printf("%s:", title);
  for (const auto& [name, count] : counts) std::printf(" %s %d", name.c_str(), count);
  std::printf("\n");
}

int Modern() {
  const bool dxvk = zorva::testing::OnDxvk();
  std::printf("runtime: %s\n", dxvk ? "dxvk, deferred lists in the frames and after them"
                                    : "wine, deferred lists after the last present only");
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                 D3D11_SDK_VERSION, &device, nullptr, &context);
  if (FAILED(hr) || !device || !context) {
    std::printf("FAILED: D3D11CreateDevice %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  // The factory behind the device, as a game finds it.
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  IDXGIFactory2* factory = nullptr;
  device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice));
  if (dxgiDevice) dxgiDevice->GetAdapter(&adapter);
  if (adapter) adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory));
  if (!factory) {
    std::printf("FAILED: the device's IDXGIFactory2\n");
    return 1;
  }
  HWND window = zorva::testing::TestWindow();
  const DXGI_SWAP_CHAIN_DESC1 chainDesc = zorva::testing::FlipSwapChainDesc();
  IDXGISwapChain1* swapChain = nullptr;
  hr = factory->CreateSwapChainForHwnd(device, window, &chainDesc, nullptr, nullptr, &swapChain);
  if (FAILED(hr) || !swapChain) {
    std::printf("FAILED: CreateSwapChainForHwnd %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }

  Targets targets;
  ID3D11Texture2D* backBuffer = nullptr;
  swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer));
  if (!backBuffer) {
    std::printf("FAILED: no back buffer\n");
    return 1;
  }
  // A view with no description has no format of its own in the log.
  hr = device->CreateRenderTargetView(backBuffer, nullptr, &targets.target);
  if (!Created(hr, targets.target, "RenderTargetView", "-", "-")) return 1;

  D3D11_TEXTURE2D_DESC depthDesc = zorva::testing::kTexture;
  depthDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  ID3D11Texture2D* depth = nullptr;
  hr = device->CreateTexture2D(&depthDesc, nullptr, &depth);
  if (!Created(hr, depth, "Texture2D", "D24_UNORM_S8_UINT", "64x64x[1]")) return 1;
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  hr = device->CreateDepthStencilView(depth, &dsvDesc, &targets.depth);
  if (!Created(hr, targets.depth, "DepthStencilView", "D24_UNORM_S8_UINT", "-")) return 1;

  static const uint16_t indexData[6] = {0, 1, 2, 2, 1, 0};
  const D3D11_SUBRESOURCE_DATA initial = {indexData, 0, 0};
  const D3D11_BUFFER_DESC indexDesc = {
      sizeof indexData, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
  hr = device->CreateBuffer(&indexDesc, &initial, &targets.indices);
  if (!Created(hr, targets.indices, "Buffer", "-", "-")) return 1;

  const D3D11_TEXTURE1D_DESC lineDesc = {
      16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture1D* lines[2] = {};
  ID3D11ShaderResourceView* lineViews[2] = {};
  for (int i = 0; i < 2; ++i) {
    hr = device->CreateTexture1D(&lineDesc, nullptr, &lines[i]);
    if (!Created(hr, lines[i], "Texture1D", "R8G8B8A8_UNORM", "16x[1]")) return 1;
    hr = device->CreateShaderResourceView(lines[i], nullptr, &lineViews[i]);
    if (!Created(hr, lineViews[i], "ShaderResourceView", "-", "-")) return 1;
  }
  const D3D11_TEXTURE3D_DESC volumeDesc = {8,
                                           8,
                                           4,
                                           1,
                                           DXGI_FORMAT_R8G8B8A8_UNORM,
                                           D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                                           0,
                                           0};
  ID3D11Texture3D* volume = nullptr;
  hr = device->CreateTexture3D(&volumeDesc, nullptr, &volume);
  if (!Created(hr, volume, "Texture3D", "R8G8B8A8_UNORM", "8x8x4")) return 1;
  D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
  uavDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  uavDesc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
  uavDesc.Texture3D.WSize = 0xFFFFFFFF;  // every depth slice
  ID3D11UnorderedAccessView* volumeView = nullptr;
  hr = device->CreateUnorderedAccessView(volume, &uavDesc, &volumeView);
  if (!Created(hr, volumeView, "UnorderedAccessView", "R8G8B8A8_UNORM", "-")) return 1;

  // A deferred context of each version's method.
  ID3D11DeviceContext* deferred[2] = {};
  hr = device->CreateDeferredContext(0, &deferred[0]);
  if (FAILED(hr) || !deferred[0]) {
    std::printf("FAILED: CreateDeferredContext %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  ++g_counts.deferredContexts;
  ID3D11Device1* device1 = nullptr;
  device->QueryInterface(__uuidof(ID3D11Device1), reinterpret_cast<void**>(&device1));
  ID3D11DeviceContext1* deferred1 = nullptr;
  hr = device1 ? device1->CreateDeferredContext1(0, &deferred1) : E_NOINTERFACE;
  if (FAILED(hr) || !deferred1) {
    std::printf("FAILED: CreateDeferredContext1 %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  ++g_counts.deferredContexts;
  deferred[1] = deferred1;

  std::string frameDraws;
  DXGI_PRESENT_PARAMETERS parameters{};
  for (size_t i = 0; i < sizeof kFrames / sizeof kFrames[0]; ++i) {
    const FrameCase& frame = kFrames[i];
    targets.Bind(context);
    Issue(context, frame.immediate);
    const Mix& later = frame.deferred;
    const bool recorded =
        later.draw + later.indexed + later.instanced + later.indexedInstanced + later.dispatch > 0;
    if (dxvk && recorded && !RecordAndExecute(context, deferred[i % 2], targets, later)) return 1;
    const char* method = i % 2 ? "Present1" : "Present";
    hr = i % 2 ? swapChain->Present1(0, 0, &parameters) : swapChain->Present(0, 0);
    if (FAILED(hr)) {
      std::printf("FAILED: %s %08lX\n", method, static_cast<unsigned long>(hr));
      return 1;
    }
    ++g_counts.presents[method];
    frameDraws += " " + std::to_string(g_counts.drawsThisFrame);
    g_counts.drawsThisFrame = 0;
  }
  std::printf("frame draws:%s\n", frameDraws.c_str());

  targets.Bind(context);
  Issue(context, kAfterImmediate);
  for (int i = 0; i < 2; ++i) {
    if (!RecordAndExecute(context, deferred[i], targets, kAfterDeferred[i])) return 1;
  }
  std::printf("draws after the last present: %d\n", g_counts.drawsThisFrame);
  PrintCounts("draws by method", g_counts.draws);
  PrintCounts("presents", g_counts.presents);
  std::printf("dispatches: %d\n", g_counts.dispatches);
  std::printf("deferred contexts: %d\n", g_counts.deferredContexts);
  std::printf("command lists executed: %d\n", g_counts.listsExecuted);
  for (const auto& [resource, count] : g_counts.resources) {
    std::printf("resource %s %d\n", resource.c_str(), count);
  }

  context->ClearState();
  context->Flush();
  ReleaseAll<IUnknown>({deferred[0],   deferred[1],  device1,        volumeView, volume,
                        lineViews[0],  lineViews[1], lines[0],       lines[1],   targets.indices,
                        targets.depth, depth,        targets.target, backBuffer, swapChain,
                        factory,       adapter,      dxgiDevice,     context,    device});
  DestroyWindow(window);
  return 0;
}

// A game in a timed log: what only the game itself knows of the lines'
// prefixes and the header, printed for the test to hold the log against:
//   "executable: PATH"            GetModuleFileNameW, in UTF-8
//   "adapter: TEXT"               its own IDXGIAdapter::GetDesc, in the
//                                 header's form
//   "main thread: ID"  "worker thread: ID"  "worker draws: N"
//   "main draws: N"
//   "present BEFORE AFTER"        the performance counter in microseconds
//                                 around each present that shows a frame
//   "hitch: N"                    the frame made long on purpose
//   "failed present: RESULT"      a present that every runtime refuses
//   "fullscreen state: RESULT"  "resize target: RESULT"
uint64_t Microseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

constexpr int kTimedFrames = 12;
constexpr int kWorkerDraws = 5;

// Records draws on a deferred context, on a thread of its own.
DWORD WINAPI Worker(void* parameter) {
  auto* deferred = static_cast<ID3D11DeviceContext*>(parameter);
  std::printf("worker thread: %lu\n", GetCurrentThreadId());
  for (int i = 0; i < kWorkerDraws; ++i) deferred->Draw(3, 0);
  ID3D11CommandList* list = nullptr;
  if (SUCCEEDED(deferred->FinishCommandList(FALSE, &list)) && list) list->Release();
  return 0;
}

int Timed() {
  wchar_t path[MAX_PATH];
  char utf8[4 * MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH ||
      WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) {
    std::printf("FAILED: GetModuleFileNameW\n");
    return 1;
  }
  std::printf("executable: %s\n", utf8);
  std::printf("main thread: %lu\n", GetCurrentThreadId());

  HWND window = zorva::testing::TestWindow();
  const DXGI_SWAP_CHAIN_DESC chainDesc = zorva::testing::SwapChainDesc(window);
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* swapChain = nullptr;
  if (!CreateWithSwapChain(chainDesc, &device, &context, &swapChain)) return 1;
  HRESULT hr = S_OK;
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  DXGI_ADAPTER_DESC desc{};
  if (FAILED(
          device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) ||
      FAILED(dxgiDevice->GetAdapter(&adapter)) || FAILED(adapter->GetDesc(&desc))) {
    std::printf("FAILED: the adapter's description\n");
    return 1;
  }
  char name[3 * 128];
  WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, sizeof name, nullptr, nullptr);
  std::printf("adapter: %s, vendor 0x%04X, device 0x%04X, %llu MiB dedicated video memory\n", name,
              desc.VendorId, desc.DeviceId,
              static_cast<unsigned long long>(desc.DedicatedVideoMemory / (1024 * 1024)));
  adapter->Release();
  dxgiDevice->Release();

  ID3D11DeviceContext* deferred = nullptr;
  hr = device->CreateDeferredContext(0, &deferred);
  if (FAILED(hr) || !deferred) {
    std::printf("FAILED: CreateDeferredContext %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  HANDLE worker = CreateThread(nullptr, 0, Worker, deferred, 0, nullptr);
  if (!worker) {
    std::printf("FAILED: CreateThread\n");
    return 1;
  }
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  std::printf("worker draws: %d\n", kWorkerDraws);

  // The last frame is made longer than twice the longest any frame before
  // it can have been, whatever the machine's speed: so it is a hitch by
  // any median, and the test depends on no duration.
  int mainDraws = 0;
  uint64_t lastBefore = 0, lastAfter = 0, longest = 0;
  for (int frame = 1; frame <= kTimedFrames; ++frame) {
    for (int i = 0; i < frame % 3; ++i, ++mainDraws) context->Draw(3, 0);
    if (frame == kTimedFrames) {
      std::printf("hitch: %d\n", frame);
      while (Microseconds() - lastAfter <= 2 * longest + 1000) Sleep(1);
    }
    const uint64_t before = Microseconds();
    hr = swapChain->Present(0, 0);
    const uint64_t after = Microseconds();
    if (FAILED(hr)) {
      std::printf("FAILED: Present %08lX\n", static_cast<unsigned long>(hr));
      return 1;
    }
    std::printf("present %llu %llu\n", static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(after));
    if (frame > 1) longest = std::max(longest, after - lastBefore);
    lastBefore = before;
    lastAfter = after;
  }
  std::printf("main draws: %d\n", mainDraws);
  // A sync interval over 4 is refused by every runtime.
  hr = swapChain->Present(5, 0);
  if (SUCCEEDED(hr)) {
    std::printf("FAILED: Present with a sync interval of 5 succeeded\n");
    return 1;
  }
  std::printf("failed present: %08lX\n", static_cast<unsigned long>(hr));
  hr = swapChain->SetFullscreenState(FALSE, nullptr);
  std::printf("fullscreen state: %08lX\n", static_cast<unsigned long>(hr));
  DXGI_MODE_DESC mode = chainDesc.BufferDesc;
  hr = swapChain->ResizeTarget(&mode);
  std::printf("resize target: %08lX\n", static_cast<unsigned long>(hr));

  context->ClearState();
  deferred->Release();
  context->Release();
  swapChain->Release();
  device->Release();
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const bool modern = argc > 1 && std::strcmp(argv[1], "modern") == 0;
  const bool timed = argc > 1 && std::strcmp(argv[1], "timed") == 0;
  if (argc > 1 && !modern && !timed) {
    std::printf("usage: %s [modern|timed]\n", argv[0]);
    return 2;
  }
  const int rc = modern ? Modern() : timed ? Timed() : Classic();
  if (rc == 0) std::printf("done\n");
  return rc;
}
