// The tests' own interfaces: their versions, their hooks and their
// layouts, built with the interception's pieces alone.
#include "interception/tests/test_interfaces.h"

#include <iterator>

#include "log/trace_log.h"

namespace zorva::testing {

InterceptedInterface g_contexts = {};
InterceptedInterface g_devices = {};
InterceptedInterface g_swapChains = {};
PatchedTable<kFactoryLength> g_factories = {};

namespace {

// The interception's own rows, first in a forwarded interface's list:
// Release, to see each object's final Release, and QueryInterface, so
// that a table's first entry is code of ours.
template <InterceptedInterface& State>
Replacement QueryInterfaceRow() {
  return {ZORVA_METHOD_INDEX(IUnknownVtbl, QueryInterface), nullptr, QueryInterfaceHooks<State>()};
}
template <InterceptedInterface& State>
Replacement ReleaseRow() {
  return {ZORVA_METHOD_INDEX(IUnknownVtbl, Release), nullptr, ReleaseHooks<State>()};
}

// The row of Vtbl's `method` in a forwarded interface: table K's hook is
// Hook<method><K>, of exactly the type of Vtbl's entry (else the build
// fails here).
#define ZORVA_TEST_FORWARDED_ROW(Vtbl, method)                              \
  Replacement {                                                             \
    ZORVA_METHOD_INDEX(Vtbl, method), nullptr, [] {                         \
      static const auto perTable = PerTable([](auto slot) {                 \
        decltype(Vtbl::method) hook = &Hook##method<decltype(slot)::value>; \
        return reinterpret_cast<void*>(hook);                               \
      });                                                                   \
      return perTable.data();                                               \
    }()                                                                     \
  }

// The row of Vtbl's `method` in an interface hooked in place: the hook is
// Hook<method>, one function for every object.
#define ZORVA_TEST_PATCHED_ROW(Vtbl, method)       \
  Replacement {                                    \
    ZORVA_METHOD_INDEX(Vtbl, method), [] {         \
      decltype(Vtbl::method) hook = &Hook##method; \
      return reinterpret_cast<void*>(hook);        \
    }()                                            \
  }

template <typename Object>
const void* Created(Object* const* out) {
  return out ? *out : nullptr;
}

// The context: the object's own methods are the original table of the
// forwarding table the hook was made for.
template <size_t K>
const ID3D11DeviceContextVtbl* Context() {
  return Original<ID3D11DeviceContextVtbl>(g_contexts, K);
}

template <size_t K>
void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept {
  TraceLine("ID3D11DeviceContext::Draw(%d, %d)\n", static_cast<int>(vertexCount),
            static_cast<int>(startVertexLocation));
  Context<K>()->Draw(self, vertexCount, startVertexLocation);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawIndexed(ID3D11DeviceContext* self, UINT indexCount,
                                       UINT startIndexLocation, INT baseVertexLocation) noexcept {
  TraceLine("ID3D11DeviceContext::DrawIndexed(%d, %d, %d)\n", static_cast<int>(indexCount),
            static_cast<int>(startIndexLocation), baseVertexLocation);
  Context<K>()->DrawIndexed(self, indexCount, startIndexLocation, baseVertexLocation);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookFinishCommandList(ID3D11DeviceContext* self,
                                                BOOL restoreDeferredContextState,
                                                ID3D11CommandList** commandList) noexcept {
  const HRESULT result =
      Context<K>()->FinishCommandList(self, restoreDeferredContextState, commandList);
  TraceLine("ID3D11DeviceContext::FinishCommandList(%d) -> %p\n", restoreDeferredContextState,
            Created(commandList));
  return result;
}

constexpr InterfaceVersion kContextVersions[] = {
    ZORVA_VERSION(ID3D11DeviceContext4), ZORVA_VERSION(ID3D11DeviceContext3),
    ZORVA_VERSION(ID3D11DeviceContext2), ZORVA_VERSION(ID3D11DeviceContext1),
    ZORVA_VERSION(ID3D11DeviceContext)};
const Replacement kContextHooks[] = {
    QueryInterfaceRow<g_contexts>(), ReleaseRow<g_contexts>(),
    ZORVA_TEST_FORWARDED_ROW(ID3D11DeviceContextVtbl, DrawIndexed),
    ZORVA_TEST_FORWARDED_ROW(ID3D11DeviceContextVtbl, Draw),
    ZORVA_TEST_FORWARDED_ROW(ID3D11DeviceContextVtbl, FinishCommandList)};
const InterfaceLayout kContextLayout = {kContextVersions, std::size(kContextVersions),
                                        kContextHooks, std::size(kContextHooks),
                                        "ID3D11DeviceContext"};

// The device.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                           const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer) noexcept {
  TraceLine("ID3D11Device::CreateBuffer()\n");
  return Original<ID3D11DeviceVtbl>(g_devices, K)->CreateBuffer(self, desc, initialData, buffer);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext1(ID3D11Device1* self, UINT flags,
                                                     ID3D11DeviceContext1** context) noexcept {
  const HRESULT result =
      Original<ID3D11Device1Vtbl>(g_devices, K)->CreateDeferredContext1(self, flags, context);
  TraceLine("ID3D11Device1::CreateDeferredContext1(%d) -> %p\n", static_cast<int>(flags),
            Created(context));
  return result;
}

constexpr InterfaceVersion kDeviceVersions[] = {
    ZORVA_VERSION(ID3D11Device5), ZORVA_VERSION(ID3D11Device4), ZORVA_VERSION(ID3D11Device3),
    ZORVA_VERSION(ID3D11Device2), ZORVA_VERSION(ID3D11Device1), ZORVA_VERSION(ID3D11Device)};
const Replacement kDeviceHooks[] = {
    QueryInterfaceRow<g_devices>(), ReleaseRow<g_devices>(),
    ZORVA_TEST_FORWARDED_ROW(ID3D11DeviceVtbl, CreateBuffer),
    ZORVA_TEST_FORWARDED_ROW(ID3D11Device1Vtbl, CreateDeferredContext1)};
const InterfaceLayout kDeviceLayout = {kDeviceVersions, std::size(kDeviceVersions), kDeviceHooks,
                                       std::size(kDeviceHooks), "ID3D11Device"};

// The swap chain.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval,
                                      UINT flags) noexcept {
  TraceLine("IDXGISwapChain::Present()\n");
  return Original<IDXGISwapChainVtbl>(g_swapChains, K)->Present(self, syncInterval, flags);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookResizeBuffers(IDXGISwapChain* self, UINT bufferCount, UINT width,
                                            UINT height, DXGI_FORMAT format, UINT flags) noexcept {
  TraceLine("IDXGISwapChain::ResizeBuffers(%d, %d, %d, %d, 0x%x)\n", static_cast<int>(bufferCount),
            static_cast<int>(width), static_cast<int>(height), static_cast<int>(format), flags);
  return Original<IDXGISwapChainVtbl>(g_swapChains, K)
      ->ResizeBuffers(self, bufferCount, width, height, format, flags);
}

constexpr InterfaceVersion kSwapChainVersions[] = {
    ZORVA_VERSION(IDXGISwapChain4), ZORVA_VERSION(IDXGISwapChain3), ZORVA_VERSION(IDXGISwapChain2),
    ZORVA_VERSION(IDXGISwapChain1), ZORVA_VERSION(IDXGISwapChain)};
const Replacement kSwapChainHooks[] = {QueryInterfaceRow<g_swapChains>(),
                                       ReleaseRow<g_swapChains>(),
                                       ZORVA_TEST_FORWARDED_ROW(IDXGISwapChainVtbl, Present),
                                       ZORVA_TEST_FORWARDED_ROW(IDXGISwapChainVtbl, ResizeBuffers)};
const InterfaceLayout kSwapChainLayout = {kSwapChainVersions, std::size(kSwapChainVersions),
                                          kSwapChainHooks, std::size(kSwapChainHooks),
                                          "IDXGISwapChain"};

// The factory: the methods the hooks replaced are the copy of the table as
// it was; a layer that hooked one before us is followed (FollowChain).
HRESULT STDMETHODCALLTYPE HookCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) noexcept {
  FollowChain(g_factories, ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain));
  TraceLine("IDXGIFactory::CreateSwapChain()\n");
  return Unpatched<IDXGIFactoryVtbl>(g_factories)->CreateSwapChain(self, device, desc, swapChain);
}

HRESULT STDMETHODCALLTYPE HookCreateSwapChainForHwnd(
    IDXGIFactory2* self, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* output,
    IDXGISwapChain1** swapChain) noexcept {
  FollowChain(g_factories, ZORVA_METHOD_INDEX(IDXGIFactory2Vtbl, CreateSwapChainForHwnd));
  TraceLine("IDXGIFactory2::CreateSwapChainForHwnd()\n");
  return Unpatched<IDXGIFactory2Vtbl>(g_factories)
      ->CreateSwapChainForHwnd(self, device, window, desc, fullscreenDesc, output, swapChain);
}

constexpr InterfaceVersion kFactoryVersions[] = {
    ZORVA_VERSION(IDXGIFactory7), ZORVA_VERSION(IDXGIFactory6), ZORVA_VERSION(IDXGIFactory5),
    ZORVA_VERSION(IDXGIFactory4), ZORVA_VERSION(IDXGIFactory3), ZORVA_VERSION(IDXGIFactory2),
    ZORVA_VERSION(IDXGIFactory1), ZORVA_VERSION(IDXGIFactory)};
const Replacement kFactoryHooks[] = {
    ZORVA_TEST_PATCHED_ROW(IDXGIFactoryVtbl, CreateSwapChain),
    ZORVA_TEST_PATCHED_ROW(IDXGIFactory2Vtbl, CreateSwapChainForHwnd)};
const InterfaceLayout kFactoryLayout = {kFactoryVersions, std::size(kFactoryVersions),
                                        kFactoryHooks, std::size(kFactoryHooks), "IDXGIFactory"};

// The lengths above are the newest versions'.
static_assert(kContextVersions[0].length == kContextLength &&
              kDeviceVersions[0].length == kDeviceLength &&
              kSwapChainVersions[0].length == kSwapChainLength &&
              kFactoryVersions[0].length == kFactoryLength);

}  // namespace

void InterceptContext(void* context, const void* owner) noexcept {
  Intercept(g_contexts, kContextLayout, context, owner);
}

void InterceptDevice(void* device) noexcept { Intercept(g_devices, kDeviceLayout, device); }

void InterceptSwapChain(void* swapChain) noexcept {
  Intercept(g_swapChains, kSwapChainLayout, swapChain);
}

bool PatchFactory(void* factory) noexcept {
  return PatchInPlace(g_factories, kFactoryLayout, factory);
}

bool IsPatchedFactory(const void* factory) noexcept {
  return g_factories.state.hooked &&
         *static_cast<void* const* const*>(factory) == g_factories.state.savedTable;
}

}  // namespace zorva::testing
