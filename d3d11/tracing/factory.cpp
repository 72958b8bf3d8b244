// IDXGIFactory: its versions, its hooks and their bodies, its patched
// table and its interception.
#include "d3d11/tracing/factory.h"

#include <iterator>

#include "d3d11/tracing/hook_support.h"
#include "d3d11/tracing/swap_chain.h"
#include "interposer/trace_log.h"

namespace zorva::d3d11 {

PatchedTable<kFactoryLength> g_factoryTable = {};

namespace {

// The platform's methods: the copy of the implementation's table as it
// was, since its own table holds the hooks.
const IDXGIFactoryVtbl* Factory() { return Unpatched<IDXGIFactoryVtbl>(g_factoryTable); }

}  // namespace

HRESULT STDMETHODCALLTYPE HookCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) noexcept {
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsInterceptedFactory(self)) return Factory()->CreateSwapChain(self, device, desc, swapChain);
  TraceLine("IDXGIFactory::CreateSwapChain()\n");
  const HRESULT result = Factory()->CreateSwapChain(self, device, desc, swapChain);
  if (IDXGISwapChain* created = CreatedBy(result, swapChain)) InterceptSwapChain(created);
  return result;
}

namespace {

// IDXGIFactory up to IDXGIFactory7.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(IDXGIFactory7), ZORVA_VERSION(IDXGIFactory6), ZORVA_VERSION(IDXGIFactory5),
    ZORVA_VERSION(IDXGIFactory4), ZORVA_VERSION(IDXGIFactory3), ZORVA_VERSION(IDXGIFactory2),
    ZORVA_VERSION(IDXGIFactory1), ZORVA_VERSION(IDXGIFactory)};
constexpr size_t kCreateSwapChain = ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain);
const Replacement kHooks[] = {{kCreateSwapChain, Hook(&HookCreateSwapChain)}};

// The published positions of the hooked methods, in every later version too.
static_assert(kCreateSwapChain == 10);
static_assert(ZORVA_METHOD_INDEX(IDXGIFactory7Vtbl, CreateSwapChain) == kCreateSwapChain);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kFactoryLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

// The mark of a factory that the tracing found: private data of the
// factory's own, so it lives and dies with the factory, takes no reference
// and is seen only by whoever knows this key.
constexpr GUID kTracedFactory = {
    0x8d2f41c6, 0x5b7e, 0x4a09, {0xa3, 0x1c, 0x6f, 0x52, 0x0e, 0x9b, 0x47, 0xd8}};
constexpr BYTE kMark = 0x5A;

}  // namespace

// Wine's DXGI checks that a factory handed to it (for a swap chain, or
// with an adapter for a device) has its own table pointer, and aborts the
// process otherwise: a factory keeps its table, and the hooks go into the
// implementation's table instead (PatchInPlace), where they pass the calls
// of unmarked factories straight on.
void InterceptFactory(IDXGIFactory* factory) noexcept {
  if (!PatchInPlace(g_factoryTable, kLayout, factory)) return;
  Factory()->SetPrivateData(factory, kTracedFactory, sizeof kMark, &kMark);
}

bool IsInterceptedFactory(IDXGIFactory* factory) noexcept {
  BYTE mark = 0;
  UINT size = sizeof mark;
  return SUCCEEDED(Factory()->GetPrivateData(factory, kTracedFactory, &size, &mark)) &&
         size == sizeof mark && mark == kMark;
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
