// A host whose trace log has known contents, for the log's summary: one
// device and swap chain, a few textures of known formats and sizes (one
// creation that fails), and frames of known numbers of draws.
//
//   frames_host
//
// It prints what it did, for the test to compare with zorva-log's report:
//   "frame draws: N N ..."         the draws of each presented frame
//   "draws after the last present: N"
//   "texture FORMAT SIZE COUNT"    each texture kind created
//   "failed creations: N"
// and "done" at the end.
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <cstdio>

#include "d3d11/tests/d3d11_support.h"
#include "interposer/tests/host_support.h"

namespace {

constexpr int kDrawsPerFrame[] = {1, 4, 0, 2, 7, 3, 3, 1};
constexpr int kDrawsAfterLastPresent = 2;

struct TextureCase {
  const char* format;
  DXGI_FORMAT value;
  UINT width, height;
  int count;
};
constexpr TextureCase kTextures[] = {
    {"R8G8B8A8_UNORM", DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 3},
    {"B8G8R8A8_UNORM", DXGI_FORMAT_B8G8R8A8_UNORM, 32, 16, 2},
    {"R16G16B16A16_FLOAT", DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, 1},
};

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  HWND window = zorva::testing::TestWindow();
  DXGI_SWAP_CHAIN_DESC chainDesc = zorva::testing::SwapChainDesc(window);
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  IDXGISwapChain* swapChain = nullptr;
  HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr,
                                             0, D3D11_SDK_VERSION, &chainDesc, &swapChain, &device,
                                             nullptr, &context);
  if (FAILED(hr) || !device || !context || !swapChain) {
    std::printf("FAILED: D3D11CreateDeviceAndSwapChain %08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }

  for (const TextureCase& t : kTextures) {
    D3D11_TEXTURE2D_DESC desc = zorva::testing::kTexture;
    desc.Width = t.width;
    desc.Height = t.height;
    desc.Format = t.value;
    for (int i = 0; i < t.count; ++i) {
      ID3D11Texture2D* texture = nullptr;
      hr = device->CreateTexture2D(&desc, nullptr, &texture);
      if (FAILED(hr) || !texture) {
        std::printf("FAILED: CreateTexture2D %s %08lX\n", t.format, static_cast<unsigned long>(hr));
        return 1;
      }
      texture->Release();
    }
    std::printf("texture %s %ux%ux[1] %d\n", t.format, t.width, t.height, t.count);
  }
  // A texture of no size: every runtime refuses it and gives no object.
  D3D11_TEXTURE2D_DESC empty = zorva::testing::kTexture;
  empty.Width = 0;
  ID3D11Texture2D* none = nullptr;
  hr = device->CreateTexture2D(&empty, nullptr, &none);
  if (SUCCEEDED(hr) || none) {
    std::printf("FAILED: a texture of width 0 was created\n");
    return 1;
  }
  std::printf("failed creations: 1\n");

  std::printf("frame draws:");
  for (int draws : kDrawsPerFrame) {
    for (int i = 0; i < draws; ++i) context->Draw(3, 0);
    hr = swapChain->Present(0, 0);
    if (FAILED(hr)) {
      std::printf("\nFAILED: Present %08lX\n", static_cast<unsigned long>(hr));
      return 1;
    }
    std::printf(" %d", draws);
  }
  std::printf("\n");
  for (int i = 0; i < kDrawsAfterLastPresent; ++i) context->Draw(3, 0);
  std::printf("draws after the last present: %d\n", kDrawsAfterLastPresent);

  context->ClearState();
  context->Release();
  swapChain->Release();
  device->Release();
  DestroyWindow(window);
  std::printf("done\n");
  return 0;
}
