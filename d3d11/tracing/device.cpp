// ID3D11Device: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/device.h"

#include <iterator>

#include "d3d11/tracing/hook_support.h"
#include "interposer/trace_log.h"

namespace zorva::d3d11 {

InterceptedInterface g_devices = {};

namespace {

// The object's own methods, through its original table as it is now.
const ID3D11DeviceVtbl* Device(ID3D11Device* self) { return Original<ID3D11DeviceVtbl>(self); }

}  // namespace

HRESULT STDMETHODCALLTYPE HookCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                           const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer) noexcept {
  TraceLine("ID3D11Device::CreateBuffer()\n");
  return Device(self)->CreateBuffer(self, desc, initialData, buffer);
}

HRESULT STDMETHODCALLTYPE HookCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData,
                                              ID3D11Texture2D** texture) noexcept {
  const HRESULT result = Device(self)->CreateTexture2D(self, desc, initialData, texture);
  TraceLine("ID3D11Device::CreateTexture2D(%s, %p) -> %p\n",
            Described(desc, DescribeTexture2D).c_str(), static_cast<const void*>(initialData),
            Created(texture));
  return result;
}

HRESULT STDMETHODCALLTYPE HookCreateShaderResourceView(ID3D11Device* self, ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) noexcept {
  const HRESULT result = Device(self)->CreateShaderResourceView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateShaderResourceView(%p, %s) -> %p\n",
            static_cast<const void*>(resource), Described(desc, DescribeShaderResourceView).c_str(),
            Created(view));
  return result;
}

HRESULT STDMETHODCALLTYPE HookCreateRenderTargetView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) noexcept {
  const HRESULT result = Device(self)->CreateRenderTargetView(self, resource, desc, view);
  TraceLine("ID3D11Device::CreateRenderTargetView(%p, %s) -> %p\n",
            static_cast<const void*>(resource), Described(desc, DescribeRenderTargetView).c_str(),
            Created(view));
  return result;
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
const Replacement kHooks[] = {
    {kCreateBuffer, Hook(&HookCreateBuffer)},
    {kCreateTexture2D, Hook(&HookCreateTexture2D)},
    {kCreateShaderResourceView, Hook(&HookCreateShaderResourceView)},
    {kCreateRenderTargetView, Hook(&HookCreateRenderTargetView)},
};

// The published positions of the hooked methods, in every later version too.
static_assert(kCreateBuffer == 3 && kCreateTexture2D == 5 && kCreateShaderResourceView == 7 &&
              kCreateRenderTargetView == 9);
static_assert(ZORVA_METHOD_INDEX(ID3D11Device5Vtbl, CreateRenderTargetView) ==
              kCreateRenderTargetView);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kDeviceLength);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

}  // namespace

void InterceptDevice(ID3D11Device* device) noexcept { Intercept(g_devices, kLayout, device); }

}  // namespace zorva::d3d11
