// IDXGISwapChain: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/swap_chain.h"

#include <iterator>

#include "d3d11/tracing/hook_support.h"
#include "interposer/trace_log.h"

namespace zorva::d3d11 {

InterceptedInterface g_swapChains = {};

namespace {

// The object's own methods, through its original table as it is now.
const IDXGISwapChainVtbl* SwapChain(IDXGISwapChain* self) {
  return Original<IDXGISwapChainVtbl>(self);
}
const IDXGISwapChain1Vtbl* SwapChain1(IDXGISwapChain1* self) {
  return Original<IDXGISwapChain1Vtbl>(self);
}

}  // namespace

HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval,
                                      UINT flags) noexcept {
  TraceLine("IDXGISwapChain::Present()\n");
  return SwapChain(self)->Present(self, syncInterval, flags);
}

HRESULT STDMETHODCALLTYPE HookResizeBuffers(IDXGISwapChain* self, UINT bufferCount, UINT width,
                                            UINT height, DXGI_FORMAT format, UINT flags) noexcept {
  TraceLine("IDXGISwapChain::ResizeBuffers(%d, %d, %d, %s, 0x%x)\n", Signed(bufferCount),
            Signed(width), Signed(height), DxgiFormatName(format), flags);
  return SwapChain(self)->ResizeBuffers(self, bufferCount, width, height, format, flags);
}

HRESULT STDMETHODCALLTYPE HookPresent1(IDXGISwapChain1* self, UINT syncInterval, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) noexcept {
  TraceLine("IDXGISwapChain1::Present1(%d, 0x%x)\n", Signed(syncInterval), flags);
  return SwapChain1(self)->Present1(self, syncInterval, flags, parameters);
}

namespace {

// IDXGISwapChain up to IDXGISwapChain4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(IDXGISwapChain4), ZORVA_VERSION(IDXGISwapChain3), ZORVA_VERSION(IDXGISwapChain2),
    ZORVA_VERSION(IDXGISwapChain1), ZORVA_VERSION(IDXGISwapChain)};
constexpr size_t kPresent = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present);
constexpr size_t kResizeBuffers = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, ResizeBuffers);
constexpr size_t kPresent1 = ZORVA_METHOD_INDEX(IDXGISwapChain1Vtbl, Present1);
const Replacement kHooks[] = {
    {kPresent, Hook(&HookPresent)},
    {kResizeBuffers, Hook(&HookResizeBuffers)},
    {kPresent1, Hook(&HookPresent1)},
};

// The published positions of the hooked methods, in every later version too.
static_assert(kPresent == 8 && kResizeBuffers == 13 && kPresent1 == 22);
static_assert(ZORVA_METHOD_INDEX(IDXGISwapChain4Vtbl, Present) == kPresent &&
              ZORVA_METHOD_INDEX(IDXGISwapChain4Vtbl, Present1) == kPresent1);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kSwapChainLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

}  // namespace

void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept {
  Intercept(g_swapChains, kLayout, swapChain);
}

}  // namespace zorva::d3d11
