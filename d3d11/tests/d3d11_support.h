// What the Direct3D 11 test hosts share.
#pragma once

#include <d3d11.h>
#include <dxgi.h>
#include <dxgi1_2.h>

namespace zorva::testing {

/// A one-buffer, windowed 64 by 64 swap chain on `window`.
inline DXGI_SWAP_CHAIN_DESC SwapChainDesc(HWND window) {
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc.Width = 64;
  desc.BufferDesc.Height = 64;
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 1;
  desc.OutputWindow = window;
  desc.Windowed = TRUE;
  return desc;
}

/// A two-buffer 64 by 64 flip-model swap chain of IDXGIFactory2's, as
/// current games make them.
inline DXGI_SWAP_CHAIN_DESC1 FlipSwapChainDesc() {
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = 64;
  desc.Height = 64;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  return desc;
}

/// The texture of the log's example line: 64 by 64, one mip level and
/// slice, R8G8B8A8_UNORM, default usage, bound as a shader resource only.
inline constexpr D3D11_TEXTURE2D_DESC kTexture = {64,
                                                  64,
                                                  1,
                                                  1,
                                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                                  {1, 0},
                                                  D3D11_USAGE_DEFAULT,
                                                  D3D11_BIND_SHADER_RESOURCE,
                                                  0,
                                                  0};
/// Its description in the trace log.
inline constexpr char kTextureText[] =
    "Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}";

}  // namespace zorva::testing
