// The four intercepted interfaces as data: their versions, from the newest
// the platform headers define down to the one the runtime hands out, and
// the entries their hooks replace, with indices in the headers' method
// order.
#include "d3d11/tracing/intercept.h"

#include <iterator>

#include "d3d11/tracing/hooks.h"

namespace zorva::d3d11 {
namespace {

template <size_t N>
constexpr InterfaceLayout Layout(const InterfaceVersion (&versions)[N],
                                 const Replacement* replacements, size_t replacementCount) {
  return {versions, N, replacements, replacementCount};
}

template <size_t N>
constexpr bool NewestFirst(const InterfaceVersion (&versions)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (versions[i].length >= versions[i - 1].length) return false;
  }
  return true;
}

template <typename Function>
void* Hook(Function* function) {
  return reinterpret_cast<void*>(function);
}

// IDXGIFactory up to IDXGIFactory7; CreateSwapChain hooked, in the
// implementation's own table (InterceptFactory).
constexpr InterfaceVersion kFactoryVersions[] = {
    ZORVA_VERSION(IDXGIFactory7), ZORVA_VERSION(IDXGIFactory6), ZORVA_VERSION(IDXGIFactory5),
    ZORVA_VERSION(IDXGIFactory4), ZORVA_VERSION(IDXGIFactory3), ZORVA_VERSION(IDXGIFactory2),
    ZORVA_VERSION(IDXGIFactory1), ZORVA_VERSION(IDXGIFactory)};
constexpr size_t kCreateSwapChain = ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain);
const Replacement kFactoryHooks[] = {{kCreateSwapChain, Hook(&HookCreateSwapChain)}};

// IDXGISwapChain up to IDXGISwapChain4; Present hooked.
constexpr InterfaceVersion kSwapChainVersions[] = {
    ZORVA_VERSION(IDXGISwapChain4), ZORVA_VERSION(IDXGISwapChain3), ZORVA_VERSION(IDXGISwapChain2),
    ZORVA_VERSION(IDXGISwapChain1), ZORVA_VERSION(IDXGISwapChain)};
constexpr size_t kPresent = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present);
const Replacement kSwapChainHooks[] = {{kPresent, Hook(&HookPresent)}};

// ID3D11Device up to ID3D11Device5; four creations hooked.
constexpr InterfaceVersion kDeviceVersions[] = {
    ZORVA_VERSION(ID3D11Device5), ZORVA_VERSION(ID3D11Device4), ZORVA_VERSION(ID3D11Device3),
    ZORVA_VERSION(ID3D11Device2), ZORVA_VERSION(ID3D11Device1), ZORVA_VERSION(ID3D11Device)};
constexpr size_t kCreateBuffer = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateBuffer);
constexpr size_t kCreateTexture2D = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture2D);
constexpr size_t kCreateShaderResourceView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateShaderResourceView);
constexpr size_t kCreateRenderTargetView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateRenderTargetView);
const Replacement kDeviceHooks[] = {
    {kCreateBuffer, Hook(&HookCreateBuffer)},
    {kCreateTexture2D, Hook(&HookCreateTexture2D)},
    {kCreateShaderResourceView, Hook(&HookCreateShaderResourceView)},
    {kCreateRenderTargetView, Hook(&HookCreateRenderTargetView)},
};

// ID3D11DeviceContext up to ID3D11DeviceContext4; Draw hooked.
constexpr InterfaceVersion kContextVersions[] = {
    ZORVA_VERSION(ID3D11DeviceContext4), ZORVA_VERSION(ID3D11DeviceContext3),
    ZORVA_VERSION(ID3D11DeviceContext2), ZORVA_VERSION(ID3D11DeviceContext1),
    ZORVA_VERSION(ID3D11DeviceContext)};
constexpr size_t kDraw = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw);
const Replacement kContextHooks[] = {{kDraw, Hook(&HookDraw)}};

// The published positions of the hooked methods, and later versions that
// extend the earlier ones' tables rather than reorder them.
static_assert(kCreateSwapChain == 10 && kPresent == 8 && kDraw == 13);
static_assert(kCreateBuffer == 3 && kCreateTexture2D == 5 && kCreateShaderResourceView == 7 &&
              kCreateRenderTargetView == 9);
static_assert(ZORVA_METHOD_INDEX(IDXGIFactory7Vtbl, CreateSwapChain) == kCreateSwapChain);
static_assert(ZORVA_METHOD_INDEX(IDXGISwapChain4Vtbl, Present) == kPresent);
static_assert(ZORVA_METHOD_INDEX(ID3D11Device5Vtbl, CreateRenderTargetView) ==
              kCreateRenderTargetView);
static_assert(ZORVA_METHOD_INDEX(ID3D11DeviceContext4Vtbl, Draw) == kDraw);
static_assert(NewestFirst(kFactoryVersions) && NewestFirst(kSwapChainVersions) &&
              NewestFirst(kDeviceVersions) && NewestFirst(kContextVersions));
static_assert(kContextLength <= kForwardedEntries);
static_assert(kFactoryVersions[0].length == kFactoryLength &&
              kSwapChainVersions[0].length == kSwapChainLength &&
              kDeviceVersions[0].length == kDeviceLength &&
              kContextVersions[0].length == kContextLength);

const InterfaceLayout kFactory = Layout(kFactoryVersions, kFactoryHooks, std::size(kFactoryHooks));
const InterfaceLayout kSwapChain =
    Layout(kSwapChainVersions, kSwapChainHooks, std::size(kSwapChainHooks));
const InterfaceLayout kDevice = Layout(kDeviceVersions, kDeviceHooks, std::size(kDeviceHooks));
const InterfaceLayout kContext = Layout(kContextVersions, kContextHooks, std::size(kContextHooks));

}  // namespace

PatchedTable<kFactoryLength> g_factoryTable = {};
InterceptedInterface g_swapChains = {};
InterceptedInterface g_devices = {};
InterceptedInterface g_contexts = {};

// The mark of a factory that the tracing found: private data of the
// factory's own, so it lives and dies with the factory, takes no reference
// and is seen only by whoever knows this key.
constexpr GUID kTracedFactory = {
    0x8d2f41c6, 0x5b7e, 0x4a09, {0xa3, 0x1c, 0x6f, 0x52, 0x0e, 0x9b, 0x47, 0xd8}};
constexpr BYTE kMark = 0x5A;

// Wine's DXGI checks that a factory handed to it (for a swap chain, or
// with an adapter for a device) has its own table pointer, and aborts the
// process otherwise: a factory keeps its table, and the hook goes into the
// implementation's table instead (PatchInPlace), where it passes the calls
// of unmarked factories straight on.
void InterceptFactory(IDXGIFactory* factory) noexcept {
  if (!PatchInPlace(g_factoryTable, kFactory, factory)) return;
  Unpatched<IDXGIFactoryVtbl>(g_factoryTable)
      ->SetPrivateData(factory, kTracedFactory, sizeof kMark, &kMark);
}

bool IsInterceptedFactory(IDXGIFactory* factory) noexcept {
  BYTE mark = 0;
  UINT size = sizeof mark;
  return SUCCEEDED(Unpatched<IDXGIFactoryVtbl>(g_factoryTable)
                       ->GetPrivateData(factory, kTracedFactory, &size, &mark)) &&
         size == sizeof mark && mark == kMark;
}
void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept {
  Intercept(g_swapChains, kSwapChain, swapChain);
}
void InterceptDevice(ID3D11Device* device) noexcept { Intercept(g_devices, kDevice, device); }
void InterceptContext(ID3D11DeviceContext* context) noexcept {
  Intercept(g_contexts, kContext, context);
}

void InterceptFactoryOf(ID3D11Device* device) noexcept {
  // Each step answers a counted reference that the host never asked for:
  // all three are given back, in the reverse order, the factory's once it
  // is intercepted, so that the host's own Release calls count as without
  // us and end the objects when the host is done with them.
  IDXGIDevice* dxgiDevice = nullptr;
  if (FAILED(device->lpVtbl->QueryInterface(device, IID_IDXGIDevice,
                                            reinterpret_cast<void**>(&dxgiDevice))) ||
      !dxgiDevice) {
    return;
  }
  IDXGIAdapter* adapter = nullptr;
  if (SUCCEEDED(dxgiDevice->lpVtbl->GetAdapter(dxgiDevice, &adapter)) && adapter) {
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(adapter->lpVtbl->GetParent(adapter, IID_IDXGIFactory,
                                             reinterpret_cast<void**>(&factory))) &&
        factory) {
      InterceptFactory(factory);
      factory->lpVtbl->Release(factory);
    }
    adapter->lpVtbl->Release(adapter);
  }
  dxgiDevice->lpVtbl->Release(dxgiDevice);
}

}  // namespace zorva::d3d11
