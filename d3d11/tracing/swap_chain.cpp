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

}  // namespace

HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval,
                                      UINT flags) noexcept {
  TraceLine("IDXGISwapChain::Present()\n");
  return SwapChain(self)->Present(self, syncInterval, flags);
}

namespace {

// IDXGISwapChain up to IDXGISwapChain4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(IDXGISwapChain4), ZORVA_VERSION(IDXGISwapChain3), ZORVA_VERSION(IDXGISwapChain2),
    ZORVA_VERSION(IDXGISwapChain1), ZORVA_VERSION(IDXGISwapChain)};
constexpr size_t kPresent = ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present);
const Replacement kHooks[] = {{kPresent, Hook(&HookPresent)}};

// The published positions of the hooked methods, in every later version too.
static_assert(kPresent == 8);
static_assert(ZORVA_METHOD_INDEX(IDXGISwapChain4Vtbl, Present) == kPresent);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kSwapChainLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

}  // namespace

void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept {
  Intercept(g_swapChains, kLayout, swapChain);
}

}  // namespace zorva::d3d11
