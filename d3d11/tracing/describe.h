// The one-line texts of Direct3D 11 and DXGI descriptions that the hooks
// log: pixel format names, textures, views, swap chains, results. Nothing
// here allocates or throws (description_text.h).
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstddef>
#include <cstdint>

#include "tracing/description_text.h"

namespace zorva::d3d11 {

/// The enumerator name of a DXGI_FORMAT value without "DXGI_FORMAT_", for
/// every value the enumeration defines (0 to 115 and 130 to 132: NV12, P010,
/// B4G4R4A4_UNORM and the other video and palette formats too);
/// "<INVALID>" for every other value, compared unsigned. A static text.
const char* DxgiFormatName(uint32_t format) noexcept;

/// The name of a failure a swap chain's methods answer ("DXGI_ERROR_DEVICE_REMOVED",
/// "E_INVALIDARG"), or "" for one of no name here. A static text.
const char* ResultName(HRESULT result) noexcept;

/// " = 0x887A0001 DXGI_ERROR_INVALID_CALL" for a failure, its name left
/// out when it has none; "" for a success.
DescriptionText FailureText(HRESULT result) noexcept;

/// "Mode{WxH, N/D Hz, FORMAT}" of a display mode.
DescriptionText DescribeMode(const DXGI_MODE_DESC& desc) noexcept;

/// "Tex2D{WxHx[A], M mips, FORMAT USAGE Bind=0x... CPU=... Misc=0x...}".
DescriptionText DescribeTexture2D(const D3D11_TEXTURE2D_DESC& desc) noexcept;

/// "Tex1D{Wx[A], M mips, FORMAT USAGE Bind=0x... CPU=... Misc=0x...}", as the
/// two-dimensional text without the height.
DescriptionText DescribeTexture1D(const D3D11_TEXTURE1D_DESC& desc) noexcept;

/// "Tex3D{WxHxD, M mips, FORMAT USAGE Bind=0x... CPU=... Misc=0x...}": a
/// volume has no array, so its depth takes the place of the array size.
DescriptionText DescribeTexture3D(const D3D11_TEXTURE3D_DESC& desc) noexcept;

/// "SRV_<dimension>{FORMAT ...}", the values of the dimension's member.
DescriptionText DescribeShaderResourceView(const D3D11_SHADER_RESOURCE_VIEW_DESC& desc) noexcept;

/// "RTV_<dimension>{FORMAT ...}", the values of the dimension's member.
DescriptionText DescribeRenderTargetView(const D3D11_RENDER_TARGET_VIEW_DESC& desc) noexcept;

/// "DSV_<dimension>{FORMAT ... Flags=0x...}", the values of the dimension's
/// member as for a render-target view, then the read-only flags.
DescriptionText DescribeDepthStencilView(const D3D11_DEPTH_STENCIL_VIEW_DESC& desc) noexcept;

/// "UAV_<dimension>{FORMAT ...}", the values of the dimension's member; a
/// buffer's raw, append and counter flags as "flags=0x...".
DescriptionText DescribeUnorderedAccessView(const D3D11_UNORDERED_ACCESS_VIEW_DESC& desc) noexcept;

/// "SwapChain1{WxH, N buffers, FORMAT EFFECT Usage=0x... Flags=0x...}": the
/// swap effect tells a flip-model swap chain from a blit one.
DescriptionText DescribeSwapChain1(const DXGI_SWAP_CHAIN_DESC1& desc) noexcept;

}  // namespace zorva::d3d11
