// What the Direct3D 11 test hosts share.
#pragma once

#include <dxgi.h>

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

}  // namespace zorva::testing
