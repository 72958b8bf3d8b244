// IDXGISwapChain: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/swap_chain.h"

#include <iterator>

#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/draw_counts.h"
#include "d3d11/tracing/hooked_methods.h"
#include "d3d11/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d11 {

InterceptedInterface g_swapChains = {};

namespace {

// The object's own methods: the original table of the forwarding table the
// hook was made for.
template <size_t K>
const IDXGISwapChainVtbl* SwapChain() {
  return Original<IDXGISwapChainVtbl>(g_swapChains, K);
}
template <size_t K>
const IDXGISwapChain1Vtbl* SwapChain1() {
  return Original<IDXGISwapChain1Vtbl>(g_swapChains, K);
}

// " = RESULT NAME" of a failed call, and after a device removed or reset
// ", removed reason RESULT NAME" of the swap chain's device: what the game
// learns there, asked through the object's own methods.
template <size_t K>
DescriptionText Failure(IDXGISwapChain* self, HRESULT result) {
  const DescriptionText failure = FailureText(result);
  if (result != DXGI_ERROR_DEVICE_REMOVED && result != DXGI_ERROR_DEVICE_RESET) return failure;
  ID3D11Device* device = nullptr;
  if (FAILED(
          SwapChain<K>()->GetDevice(self, IID_ID3D11Device, reinterpret_cast<void**>(&device))) ||
      !device) {
    return failure;
  }
  const HRESULT reason = device->lpVtbl->GetDeviceRemovedReason(device);
  device->lpVtbl->Release(device);
  const char* name = ResultName(reason);
  return FormatString("%s, removed reason 0x%08lX%s%s", failure.c_str(),
                      static_cast<unsigned long>(reason), *name ? " " : "", name);
}

// In a timed log a present's line comes after the call, with its result
// when it failed, and its time is when the frame was handed over; without
// times it comes first, as it always has.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval,
                                      UINT flags) noexcept {
  WriteDrawCounts();
  if (!TraceTimes()) {
    TraceLine("IDXGISwapChain::Present()\n");
    const HRESULT result = SwapChain<K>()->Present(self, syncInterval, flags);
    CountTracedPresent(result);
    return result;
  }
  const HRESULT result = SwapChain<K>()->Present(self, syncInterval, flags);
  TraceLine("IDXGISwapChain::Present()%s\n", Failure<K>(self, result).c_str());
  CountTracedPresent(result);
  return result;
}

// Window-mode changes, in a timed log only: after the call, with the result
// of a failure.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookSetFullscreenState(IDXGISwapChain* self, BOOL fullscreen,
                                                 IDXGIOutput* target) noexcept {
  const HRESULT result = SwapChain<K>()->SetFullscreenState(self, fullscreen, target);
  if (TraceTimes()) {
    TraceLine("IDXGISwapChain::SetFullscreenState(%d, %p)%s\n", fullscreen,
              static_cast<const void*>(target), Failure<K>(self, result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookResizeTarget(IDXGISwapChain* self,
                                           const DXGI_MODE_DESC* mode) noexcept {
  const HRESULT result = SwapChain<K>()->ResizeTarget(self, mode);
  if (TraceTimes()) {
    TraceLine("IDXGISwapChain::ResizeTarget(%s)%s\n", Described(mode, DescribeMode).c_str(),
              Failure<K>(self, result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookResizeBuffers(IDXGISwapChain* self, UINT bufferCount, UINT width,
                                            UINT height, DXGI_FORMAT format, UINT flags) noexcept {
  TraceLine("IDXGISwapChain::ResizeBuffers(%d, %d, %d, %s, 0x%x)\n", Signed(bufferCount),
            Signed(width), Signed(height), DxgiFormatName(format), flags);
  return SwapChain<K>()->ResizeBuffers(self, bufferCount, width, height, format, flags);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresent1(IDXGISwapChain1* self, UINT syncInterval, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) noexcept {
  WriteDrawCounts();
  if (!TraceTimes()) {
    TraceLine("IDXGISwapChain1::Present1(%d, 0x%x)\n", Signed(syncInterval), flags);
    const HRESULT result = SwapChain1<K>()->Present1(self, syncInterval, flags, parameters);
    CountTracedPresent(result);
    return result;
  }
  const HRESULT result = SwapChain1<K>()->Present1(self, syncInterval, flags, parameters);
  TraceLine("IDXGISwapChain1::Present1(%d, 0x%x)%s\n", Signed(syncInterval), flags,
            Failure<K>(reinterpret_cast<IDXGISwapChain*>(self), result).c_str());
  CountTracedPresent(result);
  return result;
}

// IDXGISwapChain up to IDXGISwapChain4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(IDXGISwapChain4), ZORVA_VERSION(IDXGISwapChain3), ZORVA_VERSION(IDXGISwapChain2),
    ZORVA_VERSION(IDXGISwapChain1), ZORVA_VERSION(IDXGISwapChain)};
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(IDXGISwapChain4, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_LIFECYCLE_ROWS(g_swapChains)
                                  ZORVA_DXGI_SWAP_CHAIN_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions) && kVersions[0].length == kSwapChainLength);

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "IDXGISwapChain", &RowHooked);

}  // namespace

void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept {
  Intercept(g_swapChains, kLayout, swapChain);
}

const InterfaceLayout& SwapChainLayout() noexcept { return kLayout; }

}  // namespace zorva::d3d11
