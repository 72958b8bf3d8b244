// IDirect3D9: its versions, its hooks and their bodies, and its
// interception.
//
// Led to forwarding tables: no method of Wine's or DXVK's d3d9 is handed an
// IDirect3D9 back, so nothing checks its table pointer, and a table of its
// own for each implementation keeps an overlay's patches to that
// implementation.
#include <iterator>

#include "d3d9/tracing/describe.h"
#include "d3d9/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d9 {

InterceptedInterface g_direct3d = {};

namespace {

template <typename Vtbl, size_t K>
const Vtbl* Direct3DOf() {
  return Original<Vtbl>(g_direct3d, K);
}

// The device and what it was made with, after the call: a failed creation
// shows its result and whatever the out-pointer holds.
template <typename Device>
void DeviceLine(const char* method, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behavior,
                const D3DPRESENT_PARAMETERS* params, const D3DDISPLAYMODEEX* mode,
                Device* const* device, HRESULT result, bool withMode) {
  const DescriptionText modeText =
      withMode ? FormatString(", %s", Described(mode, DescribeMode).c_str()) : DescriptionText();
  TraceLine("%s(%d, %s, %p, %s, %s%s) -> %p%s\n", method, Signed(adapter),
            DeviceTypeName(type).c_str(), static_cast<const void*>(window),
            BehaviorText(behavior).c_str(), Described(params, DescribePresent).c_str(),
            modeText.c_str(), Created(device), FailureText(result).c_str());
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                           HWND window, DWORD behavior,
                                           D3DPRESENT_PARAMETERS* params,
                                           IDirect3DDevice9** device) noexcept {
  if (OwnCall::Running()) {
    return Direct3DOf<IDirect3D9Vtbl, K>()->CreateDevice(self, adapter, type, window, behavior,
                                                         params, device);
  }
  HRESULT result;
  {
    const OwnCall own;
    result = Direct3DOf<IDirect3D9Vtbl, K>()->CreateDevice(self, adapter, type, window, behavior,
                                                           params, device);
  }
  if (Traced(Row::IDirect3D9_CreateDevice)) {
    DeviceLine("IDirect3D9::CreateDevice", adapter, type, window, behavior, params, nullptr, device,
               result, false);
  }
  if (IDirect3DDevice9* created = CreatedBy(result, device)) InterceptDevice(created);
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeviceEx(IDirect3D9Ex* self, UINT adapter, D3DDEVTYPE type,
                                             HWND window, DWORD behavior,
                                             D3DPRESENT_PARAMETERS* params, D3DDISPLAYMODEEX* mode,
                                             IDirect3DDevice9Ex** device) noexcept {
  if (OwnCall::Running()) {
    return Direct3DOf<IDirect3D9ExVtbl, K>()->CreateDeviceEx(self, adapter, type, window, behavior,
                                                             params, mode, device);
  }
  HRESULT result;
  {
    const OwnCall own;
    result = Direct3DOf<IDirect3D9ExVtbl, K>()->CreateDeviceEx(self, adapter, type, window,
                                                               behavior, params, mode, device);
  }
  if (Traced(Row::IDirect3D9Ex_CreateDeviceEx)) {
    DeviceLine("IDirect3D9Ex::CreateDeviceEx", adapter, type, window, behavior, params, mode,
               device, result, true);
  }
  if (IDirect3DDevice9Ex* created = CreatedBy(result, device)) {
    InterceptDevice(reinterpret_cast<IDirect3DDevice9*>(created));
  }
  return result;
}

// IDirect3D9 and IDirect3D9Ex.
constexpr InterfaceVersion kVersions[] = {ZORVA_VERSION(IDirect3D9Ex), ZORVA_VERSION(IDirect3D9)};
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(IDirect3D9Ex, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_LIFECYCLE_ROWS(g_direct3d)
                                  ZORVA_D3D9_DIRECT3D_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions));

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "IDirect3D9", &RowHooked);

}  // namespace

void InterceptDirect3D(IDirect3D9* d3d) noexcept { Intercept(g_direct3d, kLayout, d3d); }

}  // namespace zorva::d3d9
