// ID3D11Device: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/device.h"

#include <iterator>

#include "d3d11/tracing/context.h"
#include "d3d11/tracing/describe.h"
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
HRESULT DeferredContext(HRESULT result, const char* method, UINT flags, Context** context) {
  TraceLine("%s(%d) -> %p\n", method, Signed(flags), Created(context));
  if (Context* created = CreatedBy(result, context)) InterceptAny(created);
  return result;
}

// The immediate context the device hands out; the one of the device's
// creation is intercepted already, and stays as it is.
template <typename Context>
void ImmediateContext(const void* device, const char* method, Context** context) {
  TraceLine("%s() -> %p\n", method, Created(context));
  if (context && *context) InterceptAny(*context, device);
}

}  // namespace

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
                         "ID3D11Device::CreateDeferredContext", flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext(ID3D11Device* self,
                                               ID3D11DeviceContext** context) noexcept {
  Device<K>()->GetImmediateContext(self, context);
  ImmediateContext(self, "ID3D11Device::GetImmediateContext", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext1(ID3D11Device1* self, UINT flags,
                                                     ID3D11DeviceContext1** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device1Vtbl, K>()->CreateDeferredContext1(self, flags, context),
      "ID3D11Device1::CreateDeferredContext1", flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext1(ID3D11Device1* self,
                                                ID3D11DeviceContext1** context) noexcept {
  DeviceOf<ID3D11Device1Vtbl, K>()->GetImmediateContext1(self, context);
  ImmediateContext(self, "ID3D11Device1::GetImmediateContext1", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext2(ID3D11Device2* self, UINT flags,
                                                     ID3D11DeviceContext2** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device2Vtbl, K>()->CreateDeferredContext2(self, flags, context),
      "ID3D11Device2::CreateDeferredContext2", flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext2(ID3D11Device2* self,
                                                ID3D11DeviceContext2** context) noexcept {
  DeviceOf<ID3D11Device2Vtbl, K>()->GetImmediateContext2(self, context);
  ImmediateContext(self, "ID3D11Device2::GetImmediateContext2", context);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDeferredContext3(ID3D11Device3* self, UINT flags,
                                                     ID3D11DeviceContext3** context) noexcept {
  return DeferredContext(
      DeviceOf<ID3D11Device3Vtbl, K>()->CreateDeferredContext3(self, flags, context),
      "ID3D11Device3::CreateDeferredContext3", flags, context);
}

template <size_t K>
void STDMETHODCALLTYPE HookGetImmediateContext3(ID3D11Device3* self,
                                                ID3D11DeviceContext3** context) noexcept {
  DeviceOf<ID3D11Device3Vtbl, K>()->GetImmediateContext3(self, context);
  ImmediateContext(self, "ID3D11Device3::GetImmediateContext3", context);
}

namespace {

// ID3D11Device up to ID3D11Device5.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(ID3D11Device5), ZORVA_VERSION(ID3D11Device4), ZORVA_VERSION(ID3D11Device3),
    ZORVA_VERSION(ID3D11Device2), ZORVA_VERSION(ID3D11Device1), ZORVA_VERSION(ID3D11Device)};
constexpr size_t kCreateBuffer = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateBuffer);
constexpr size_t kCreateTexture2D = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture2D);
constexpr size_t kCreateShaderResourceView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateShaderResourceView);
constexpr size_t kCreateRenderTargetView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateRenderTargetView);
constexpr size_t kCreateTexture1D = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture1D);
constexpr size_t kCreateTexture3D = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture3D);
constexpr size_t kCreateUnorderedAccessView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateUnorderedAccessView);
constexpr size_t kCreateDepthStencilView =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateDepthStencilView);
constexpr size_t kCreateDeferredContext =
    ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateDeferredContext);
constexpr size_t kGetImmediateContext = ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, GetImmediateContext);
constexpr size_t kGetImmediateContext1 =
    ZORVA_METHOD_INDEX(ID3D11Device1Vtbl, GetImmediateContext1);
constexpr size_t kCreateDeferredContext1 =
    ZORVA_METHOD_INDEX(ID3D11Device1Vtbl, CreateDeferredContext1);
constexpr size_t kGetImmediateContext2 =
    ZORVA_METHOD_INDEX(ID3D11Device2Vtbl, GetImmediateContext2);
constexpr size_t kCreateDeferredContext2 =
    ZORVA_METHOD_INDEX(ID3D11Device2Vtbl, CreateDeferredContext2);
constexpr size_t kGetImmediateContext3 =
    ZORVA_METHOD_INDEX(ID3D11Device3Vtbl, GetImmediateContext3);
constexpr size_t kCreateDeferredContext3 =
    ZORVA_METHOD_INDEX(ID3D11Device3Vtbl, CreateDeferredContext3);
const Replacement kHooks[] = {
    {kQueryInterface, nullptr, QueryInterfaceHooks<g_devices>()},
    {kRelease, nullptr, ReleaseHooks<g_devices>()},
    ZORVA_HOOK(kCreateBuffer, HookCreateBuffer),
    ZORVA_HOOK(kCreateTexture1D, HookCreateTexture1D),
    ZORVA_HOOK(kCreateTexture2D, HookCreateTexture2D),
    ZORVA_HOOK(kCreateTexture3D, HookCreateTexture3D),
    ZORVA_HOOK(kCreateShaderResourceView, HookCreateShaderResourceView),
    ZORVA_HOOK(kCreateUnorderedAccessView, HookCreateUnorderedAccessView),
    ZORVA_HOOK(kCreateRenderTargetView, HookCreateRenderTargetView),
    ZORVA_HOOK(kCreateDepthStencilView, HookCreateDepthStencilView),
    ZORVA_HOOK(kCreateDeferredContext, HookCreateDeferredContext),
    ZORVA_HOOK(kGetImmediateContext, HookGetImmediateContext),
    ZORVA_HOOK(kGetImmediateContext1, HookGetImmediateContext1),
    ZORVA_HOOK(kCreateDeferredContext1, HookCreateDeferredContext1),
    ZORVA_HOOK(kGetImmediateContext2, HookGetImmediateContext2),
    ZORVA_HOOK(kCreateDeferredContext2, HookCreateDeferredContext2),
    ZORVA_HOOK(kGetImmediateContext3, HookGetImmediateContext3),
    ZORVA_HOOK(kCreateDeferredContext3, HookCreateDeferredContext3),
};

// The published positions of the hooked methods, in every later version too.
static_assert(kCreateBuffer == 3 && kCreateTexture1D == 4 && kCreateTexture2D == 5 &&
              kCreateTexture3D == 6 && kCreateShaderResourceView == 7 &&
              kCreateUnorderedAccessView == 8 && kCreateRenderTargetView == 9 &&
              kCreateDepthStencilView == 10 && kCreateDeferredContext == 27 &&
              kGetImmediateContext == 40);
static_assert(kGetImmediateContext1 == 43 && kCreateDeferredContext1 == 44 &&
              kGetImmediateContext2 == 50 && kCreateDeferredContext2 == 51 &&
              kGetImmediateContext3 == 61 && kCreateDeferredContext3 == 62);
static_assert(ZORVA_METHOD_INDEX(ID3D11Device5Vtbl, CreateRenderTargetView) ==
                  kCreateRenderTargetView &&
              ZORVA_METHOD_INDEX(ID3D11Device5Vtbl, CreateDeferredContext3) ==
                  kCreateDeferredContext3);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kDeviceLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks), "ID3D11Device");

}  // namespace

void InterceptDevice(ID3D11Device* device) noexcept { Intercept(g_devices, kLayout, device); }

}  // namespace zorva::d3d11
