// IDirect3DSwapChain9: its versions, its hook and its interception.
//
// Led to forwarding tables: no method of Wine's or DXVK's d3d9 is handed a
// swap chain back, so nothing checks its table pointer. Its Present is a
// frame of the device's: the implicit swap chain's, through GetSwapChain,
// or an additional one's.
#include <iterator>

#include "d3d9/tracing/describe.h"
#include "d3d9/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d9 {

InterceptedInterface g_swapChains = {};

namespace {

template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresent(IDirect3DSwapChain9* self, const RECT* source,
                                      const RECT* dest, HWND window, const RGNDATA* dirty,
                                      DWORD flags) noexcept {
  const IDirect3DSwapChain9Vtbl* original = Original<IDirect3DSwapChain9Vtbl>(g_swapChains, K);
  // A device's Present that the platform serves through its swap chain's
  // (DXVK's does) is one frame, and has its line already.
  if (OwnCall::Running()) return original->Present(self, source, dest, window, dirty, flags);
  HRESULT result;
  {
    const OwnCall own;
    result = original->Present(self, source, dest, window, dirty, flags);
  }
  if (Traced(Row::IDirect3DSwapChain9_Present)) {
    TraceLine("IDirect3DSwapChain9::Present(0x%lX)%s\n", static_cast<unsigned long>(flags),
              FailureText(result).c_str());
  }
  return result;
}

// IDirect3DSwapChain9 and IDirect3DSwapChain9Ex.
constexpr InterfaceVersion kVersions[] = {ZORVA_VERSION(IDirect3DSwapChain9Ex),
                                          ZORVA_VERSION(IDirect3DSwapChain9)};
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(IDirect3DSwapChain9Ex, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_LIFECYCLE_ROWS(g_swapChains)
                                  ZORVA_D3D9_SWAP_CHAIN_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions));

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "IDirect3DSwapChain9", &RowHooked);

}  // namespace

void InterceptSwapChain(IDirect3DSwapChain9* swapChain) noexcept {
  Intercept(g_swapChains, kLayout, swapChain);
}

}  // namespace zorva::d3d9
