#include "d3d11/tracing/hooks.h"

#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/intercept.h"
#include "interposer/trace_log.h"

namespace zorva::d3d11 {
namespace {

// The platform's methods: an intercepted object's own, through its
// original table as it is now, since its table pointer leads to us; for
// the factory, whose own table holds the hook, through the copy of that
// table as it was.
const IDXGIFactoryVtbl* Factory() { return Unpatched<IDXGIFactoryVtbl>(g_factoryTable); }
const IDXGISwapChainVtbl* SwapChain(IDXGISwapChain* self) {
  return Original<IDXGISwapChainVtbl>(self);
}
const ID3D11DeviceVtbl* Device(ID3D11Device* self) { return Original<ID3D11DeviceVtbl>(self); }
const ID3D11DeviceContextVtbl* Context(ID3D11DeviceContext* self) {
  return Original<ID3D11DeviceContextVtbl>(self);
}

// The description text, or "NULL" when the host passed none.
template <typename Desc>
DescriptionText Described(const Desc* desc, DescriptionText (*describe)(const Desc&)) {
  return desc ? describe(*desc) : FormatString("NULL");
}

// The created object, or null when the host asked for none.
template <typename Object>
const void* Created(Object* const* out) {
  return out ? *out : nullptr;
}

// "%d" of the unsigned counts on purpose: 0xFFFFFFFF reads as -1.
int Signed(UINT value) { return static_cast<int>(value); }

}  // namespace

HRESULT STDMETHODCALLTYPE HookCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) noexcept {
  // Every factory of the implementation comes here; only the intercepted
  // ones are traced.
  if (!IsInterceptedFactory(self)) return Factory()->CreateSwapChain(self, device, desc, swapChain);
  TraceLine("IDXGIFactory::CreateSwapChain()\n");
  const HRESULT result = Factory()->CreateSwapChain(self, device, desc, swapChain);
  // A failed call may leave whatever the host had in the out-pointer: only a
  // success is known to have put a swap chain there.
  if (SUCCEEDED(result) && swapChain && *swapChain) InterceptSwapChain(*swapChain);
  return result;
}

HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval,
                                      UINT flags) noexcept {
  TraceLine("IDXGISwapChain::Present()\n");
  return SwapChain(self)->Present(self, syncInterval, flags);
}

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

void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept {
  TraceLine("ID3D11DeviceContext::Draw(%d, %d)\n", Signed(vertexCount),
            Signed(startVertexLocation));
  Context(self)->Draw(self, vertexCount, startVertexLocation);
}

}  // namespace zorva::d3d11
