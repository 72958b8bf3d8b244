// The hooks written into the patched tables. Each has exactly the
// parameters and result of the method it replaces, writes its line and
// calls the platform's method through the saved table with the same
// arguments, returning its result unchanged.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

namespace zorva::d3d11 {

HRESULT STDMETHODCALLTYPE HookCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) noexcept;
HRESULT STDMETHODCALLTYPE HookPresent(IDXGISwapChain* self, UINT syncInterval, UINT flags) noexcept;
HRESULT STDMETHODCALLTYPE HookCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                           const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer) noexcept;
HRESULT STDMETHODCALLTYPE HookCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData,
                                              ID3D11Texture2D** texture) noexcept;
HRESULT STDMETHODCALLTYPE HookCreateShaderResourceView(ID3D11Device* self, ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) noexcept;
HRESULT STDMETHODCALLTYPE HookCreateRenderTargetView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) noexcept;
void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept;

}  // namespace zorva::d3d11
