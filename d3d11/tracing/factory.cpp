// IDXGIFactory: its versions, its hooks and their bodies, its patched
// table and its interception.
#include "d3d11/tracing/factory.h"

#include <iterator>

#include "d3d11/tracing/adapter.h"
#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/hooked_methods.h"
#include "d3d11/tracing/swap_chain.h"
#include "d3d11/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d11 {

PatchedTable<kFactoryLength> g_factoryTable = {};

namespace {

// The methods the hooks replaced: the copy of the implementation's table as
// it was, since its own table holds the hooks. Every other method is
// called through the factory's own table, live (Unpatched).
const IDXGIFactoryVtbl* Factory() { return Unpatched<IDXGIFactoryVtbl>(g_factoryTable); }
const IDXGIFactory2Vtbl* Factory2() { return Unpatched<IDXGIFactory2Vtbl>(g_factoryTable); }

bool IsIntercepted(IDXGIFactory2* factory) {
  return IsInterceptedFactory(reinterpret_cast<IDXGIFactory*>(factory));
}

// Wine's CreateSwapChain makes its swap chain through its own
// CreateSwapChainForHwnd, which its table, hooked in place, leads to us as
// well (DXVK's does not go through its table): a creation called while one
// of this thread is running is part of it, and the outer one's line tells
// it. The mark is a slot of the platform's thread storage, taken with the
// first factory (no C++ thread_local: its storage is allocated on first
// use, and a failure there ends the process); without a slot every
// creation writes its line.
DWORD g_creating = TLS_OUT_OF_INDEXES;

BOOL CALLBACK TakeCreatingSlot(PINIT_ONCE, PVOID, PVOID*) {
  g_creating = TlsAlloc();
  return TRUE;
}

bool Nested() { return g_creating != TLS_OUT_OF_INDEXES && TlsGetValue(g_creating); }

// Marks this thread for the platform call of a traced creation.
class Creating {
 public:
  Creating() noexcept {
    if (g_creating != TLS_OUT_OF_INDEXES) TlsSetValue(g_creating, reinterpret_cast<void*>(1));
  }
  ~Creating() {
    if (g_creating != TLS_OUT_OF_INDEXES) TlsSetValue(g_creating, nullptr);
  }
  Creating(const Creating&) = delete;
  Creating& operator=(const Creating&) = delete;
};

// A swap chain that an IDXGIFactory2 method made is intercepted like one
// of CreateSwapChain.
HRESULT Intercepted(HRESULT result, IDXGISwapChain1** swapChain) {
  if (IDXGISwapChain1* created = CreatedBy(result, swapChain)) {
    InterceptSwapChain(reinterpret_cast<IDXGISwapChain*>(created));
  }
  return result;
}

// The published indices of the hooked methods (kCreateSwapChain, ...).
ZORVA_DXGI_FACTORY_METHODS(ZORVA_METHOD_CONSTANT)

HRESULT STDMETHODCALLTYPE HookCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) noexcept {
  FollowChain(g_factoryTable, kCreateSwapChain);
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsInterceptedFactory(self) || Nested()) {
    return Factory()->CreateSwapChain(self, device, desc, swapChain);
  }
  if (Writes(HookedRow::IDXGIFactory_CreateSwapChain))
    TraceLine("IDXGIFactory::CreateSwapChain()\n");
  HRESULT result;
  {
    const Creating creating;
    result = Factory()->CreateSwapChain(self, device, desc, swapChain);
  }
  if (IDXGISwapChain* created = CreatedBy(result, swapChain)) InterceptSwapChain(created);
  return result;
}

HRESULT STDMETHODCALLTYPE HookCreateSwapChainForHwnd(
    IDXGIFactory2* self, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* output,
    IDXGISwapChain1** swapChain) noexcept {
  FollowChain(g_factoryTable, kCreateSwapChainForHwnd);
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsIntercepted(self) || Nested()) {
    return Factory2()->CreateSwapChainForHwnd(self, device, window, desc, fullscreenDesc, output,
                                              swapChain);
  }
  HRESULT result;
  {
    const Creating creating;
    result = Factory2()->CreateSwapChainForHwnd(self, device, window, desc, fullscreenDesc, output,
                                                swapChain);
  }
  if (Writes(HookedRow::IDXGIFactory2_CreateSwapChainForHwnd))
    TraceLine("IDXGIFactory2::CreateSwapChainForHwnd(%p, %p, %s) -> %p\n",
              static_cast<const void*>(device), static_cast<const void*>(window),
              Described(desc, DescribeSwapChain1).c_str(), Created(swapChain));
  return Intercepted(result, swapChain);
}

HRESULT STDMETHODCALLTYPE HookCreateSwapChainForCoreWindow(IDXGIFactory2* self, IUnknown* device,
                                                           IUnknown* window,
                                                           const DXGI_SWAP_CHAIN_DESC1* desc,
                                                           IDXGIOutput* output,
                                                           IDXGISwapChain1** swapChain) noexcept {
  FollowChain(g_factoryTable, kCreateSwapChainForCoreWindow);
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsIntercepted(self) || Nested()) {
    return Factory2()->CreateSwapChainForCoreWindow(self, device, window, desc, output, swapChain);
  }
  HRESULT result;
  {
    const Creating creating;
    result =
        Factory2()->CreateSwapChainForCoreWindow(self, device, window, desc, output, swapChain);
  }
  if (Writes(HookedRow::IDXGIFactory2_CreateSwapChainForCoreWindow))
    TraceLine("IDXGIFactory2::CreateSwapChainForCoreWindow(%p, %p, %s) -> %p\n",
              static_cast<const void*>(device), static_cast<const void*>(window),
              Described(desc, DescribeSwapChain1).c_str(), Created(swapChain));
  return Intercepted(result, swapChain);
}

HRESULT STDMETHODCALLTYPE HookCreateSwapChainForComposition(IDXGIFactory2* self, IUnknown* device,
                                                            const DXGI_SWAP_CHAIN_DESC1* desc,
                                                            IDXGIOutput* output,
                                                            IDXGISwapChain1** swapChain) noexcept {
  FollowChain(g_factoryTable, kCreateSwapChainForComposition);
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsIntercepted(self) || Nested()) {
    return Factory2()->CreateSwapChainForComposition(self, device, desc, output, swapChain);
  }
  HRESULT result;
  {
    const Creating creating;
    result = Factory2()->CreateSwapChainForComposition(self, device, desc, output, swapChain);
  }
  if (Writes(HookedRow::IDXGIFactory2_CreateSwapChainForComposition))
    TraceLine("IDXGIFactory2::CreateSwapChainForComposition(%p, %s) -> %p\n",
              static_cast<const void*>(device), Described(desc, DescribeSwapChain1).c_str(),
              Created(swapChain));
  return Intercepted(result, swapChain);
}

// IDXGIFactory up to IDXGIFactory7.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(IDXGIFactory7), ZORVA_VERSION(IDXGIFactory6), ZORVA_VERSION(IDXGIFactory5),
    ZORVA_VERSION(IDXGIFactory4), ZORVA_VERSION(IDXGIFactory3), ZORVA_VERSION(IDXGIFactory2),
    ZORVA_VERSION(IDXGIFactory1), ZORVA_VERSION(IDXGIFactory)};
#define ZORVA_ROW(...) ZORVA_PATCHED_ROW(IDXGIFactory7, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_DXGI_FACTORY_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions) && kVersions[0].length == kFactoryLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks), "IDXGIFactory");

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
  static INIT_ONCE slot = INIT_ONCE_STATIC_INIT;
  InitOnceExecuteOnce(&slot, TakeCreatingSlot, nullptr, nullptr);
  if (!PatchInPlace(g_factoryTable, kLayout, factory)) return;
  factory->lpVtbl->SetPrivateData(factory, kTracedFactory, sizeof kMark, &kMark);
}

bool IsInterceptedFactory(IDXGIFactory* factory) noexcept {
  BYTE mark = 0;
  UINT size = sizeof mark;
  return SUCCEEDED(factory->lpVtbl->GetPrivateData(factory, kTracedFactory, &size, &mark)) &&
         size == sizeof mark && mark == kMark;
}

void InterceptFactoryOf(ID3D11Device* device) noexcept {
  // Each step answers a counted reference that the host never asked for:
  // all three are given back, in the reverse order, the factory's once it
  // is intercepted, so that the host's own Release calls count as without
  // us and end the objects when the host is done with them.
  WithAdapterOf(device, [](IDXGIAdapter* adapter) {
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(adapter->lpVtbl->GetParent(adapter, IID_IDXGIFactory,
                                             reinterpret_cast<void**>(&factory))) &&
        factory) {
      InterceptFactory(factory);
      factory->lpVtbl->Release(factory);
    }
  });
}

const InterfaceLayout& FactoryLayout() noexcept { return kLayout; }

}  // namespace zorva::d3d11
