// ID3D11Device: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/device.h"

#include <iterator>

#include "d3d11/tracing/context.h"
#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/hooked_methods.h"
#include "d3d11/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d11 {

InterceptedInterface g_devices = {};

namespace {

// The object's own methods: the original table of the forwarding table the
// hook was made for.
template <typename Vtbl, size_t K>
const Vtbl* DeviceOf() {
  return Original<Vtbl>(g_devices, K);
}
template <size_t K>
const ID3D11DeviceVtbl* Device() {
  return DeviceOf<ID3D11DeviceVtbl, K>();
}

// Every version's context is an ID3D11DeviceContext to begin with.
template <typename Context>
void InterceptAny(Context* context, const void* device = nullptr) {
  InterceptContext(reinterpret_cast<ID3D11DeviceContext*>(context), device);
}

// A deferred context that a success made is intercepted like the
// immediate one, so that what is recorded on it is traced too; the line
// shows it, for the command list it finishes into.
template <typename Context>
HRESULT DeferredContext(HRESULT result, HookedRow row, const char* method, UINT flags,
                        Context** context) {
  if (Writes(row)) TraceLine("%s(%d) -> %p\n", method, Signed(flags), Created(context));
  if (Context* created = CreatedBy(result, context)) InterceptAny(created);
  return result;
}

// The immediate context the device hands out; the one of the device's
// creation is intercepted already, and stays as it is.
template <typename Context>
void ImmediateContext(const void* device, HookedRow row, const char* method, Context** context) {
  if (Writes(row)) TraceLine("%s() -> %p\n", method, Created(context));
  if (context && *context) InterceptAny(*context, device);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                           const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer) noexcept {
  TraceLine("ID3D11Device::CreateBuffer()\n");
  return Device<K>()->CreateBuffer(self, desc, initialData, buffer);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData,
                                              ID3D11Texture2D** texture) noexcept {
  const HRESULT result = Device<K>()->CreateTexture2D(self, desc, initialData, texture);
  TraceLine("ID3D11Device::CreateTexture2D(%s, %p) -> %p\n",
            Described(desc, DescribeTexture2D).c_str(), static_cast<const void*>(initialData),
            Created(texture));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateShaderResourceView(ID3D11Device* self, ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) noexcept {
  const HRESULT result = Device<K>()->CreateShaderResourceView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateShaderResourceView(%p, %s) -> %p\n",
            static_cast<const void*>(resource), Described(desc, DescribeShaderResourceView).c_str(),
            Created(view));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateRenderTargetView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) noexcept {
  const HRESULT result = Device<K>()->CreateRenderTargetView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateRenderTargetView(%p, %s) -> %p\n",
            static_cast<const void*>(resource), Described(desc, DescribeRenderTargetView).c_str(),
            Created(view));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateTexture1D(ID3D11Device* self, const D3D11_TEXTURE1D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData,
                                              ID3D11Texture1D** texture) noexcept {
  const HRESULT result = Device<K>()->CreateTexture1D(self, desc, initialData, texture);
  TraceLine("ID3D11Device::CreateTexture1D(%s, %p) -> %p\n",
            Described(desc, DescribeTexture1D).c_str(), static_cast<const void*>(initialData),
            Created(texture));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateTexture3D(ID3D11Device* self, const D3D11_TEXTURE3D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData,
                                              ID3D11Texture3D** texture) noexcept {
  const HRESULT result = Device<K>()->CreateTexture3D(self, desc, initialData, texture);
  TraceLine("ID3D11Device::CreateTexture3D(%s, %p) -> %p\n",
            Described(desc, DescribeTexture3D).c_str(), static_cast<const void*>(initialData),
            Created(texture));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateUnorderedAccessView(
    ID3D11Device* self, ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
    ID3D11UnorderedAccessView** view) noexcept {
  const HRESULT result = Device<K>()->CreateUnorderedAccessView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateUnorderedAccessView(%p, %s) -> %p\n",
            static_cast<const void*>(resource),
            Described(desc, DescribeUnorderedAccessView).c_str(), Created(view));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDepthStencilView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** view) noexcept {
  const HRESULT result = Device<K>()->CreateDepthStencilView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateDepthStencilView(%p, %s) -> %p\n",
            static_cast<const void*>(resource), Described(desc, DescribeDepthStencilView).c_str(),
            Created(view));
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext(ID3D11Device* self, UINT flags,
                                                    ID3D11DeviceContext** context) noexcept {
  return DeferredContext(Device<K>()->CreateDeferredContext(self, flags, context),
                         HookedRow::ID3D11Device_CreateDeferredContext,
                         "ID3D11Device::CreateDeferredContext", flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext(ID3D11Device* self,
                                               ID3D11DeviceContext** context) noexcept {
  Device<K>()->GetImmediateContext(self, context);
  ImmediateContext(self, HookedRow::ID3D11Device_GetImmediateContext,
                   "ID3D11Device::GetImmediateContext", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext1(ID3D11Device1* self, UINT flags,
                                                     ID3D11DeviceContext1** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device1Vtbl, K>()->CreateDeferredContext1(self, flags, context),
      HookedRow::ID3D11Device1_CreateDeferredContext1, "ID3D11Device1::CreateDeferredContext1",
      flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext1(ID3D11Device1* self,
                                                ID3D11DeviceContext1** context) noexcept {
  DeviceOf<ID3D11Device1Vtbl, K>()->GetImmediateContext1(self, context);
  ImmediateContext(self, HookedRow::ID3D11Device1_GetImmediateContext1,
                   "ID3D11Device1::GetImmediateContext1", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext2(ID3D11Device2* self, UINT flags,
                                                     ID3D11DeviceContext2** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device2Vtbl, K>()->CreateDeferredContext2(self, flags, context),
      HookedRow::ID3D11Device2_CreateDeferredContext2, "ID3D11Device2::CreateDeferredContext2",
      flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext2(ID3D11Device2* self,
                                                ID3D11DeviceContext2** context) noexcept {
  DeviceOf<ID3D11Device2Vtbl, K>()->GetImmediateContext2(self, context);
  ImmediateContext(self, HookedRow::ID3D11Device2_GetImmediateContext2,
                   "ID3D11Device2::GetImmediateContext2", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext3(ID3D11Device3* self, UINT flags,
                                                     ID3D11DeviceContext3** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device3Vtbl, K>()->CreateDeferredContext3(self, flags, context),
      HookedRow::ID3D11Device3_CreateDeferredContext3, "ID3D11Device3::CreateDeferredContext3",
      flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext3(ID3D11Device3* self,
                                                ID3D11DeviceContext3** context) noexcept {
  DeviceOf<ID3D11Device3Vtbl, K>()->GetImmediateContext3(self, context);
  ImmediateContext(self, HookedRow::ID3D11Device3_GetImmediateContext3,
                   "ID3D11Device3::GetImmediateContext3", context);
}

// ID3D11Device up to ID3D11Device5.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(ID3D11Device5), ZORVA_VERSION(ID3D11Device4), ZORVA_VERSION(ID3D11Device3),
    ZORVA_VERSION(ID3D11Device2), ZORVA_VERSION(ID3D11Device1), ZORVA_VERSION(ID3D11Device)};
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(ID3D11Device5, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_LIFECYCLE_ROWS(g_devices)
                                  ZORVA_D3D11_DEVICE_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions) && kVersions[0].length == kDeviceLength);

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "ID3D11Device", &RowHookedOrContexts);

}  // namespace

void InterceptDevice(ID3D11Device* device) noexcept { Intercept(g_devices, kLayout, device); }

const InterfaceLayout& DeviceLayout() noexcept { return kLayout; }

}  // namespace zorva::d3d11
