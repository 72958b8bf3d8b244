// d3d11_sample: a small Direct3D 11 host. It makes the calls a game makes
// first (device and swap chain, a buffer, a texture with its view, a render
// target, a few presented frames, a second device) so that an interposer
// placed beside it has something ordinary to forward and to trace. It draws
// nothing visible: no shaders are bound, which Direct3D 11 allows.
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "samples/common/sample.h"

using Microsoft::WRL::ComPtr;

namespace {

using sample::failed;
using sample::kHeight;
using sample::kWidth;

constexpr UINT kTextureSize = 64;
constexpr int kFrames = 3;

// Keeps the window responsive between frames, as any real host does.
void pumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Everything Direct3D lives in here: the ComPtrs release it all, in reverse
// order of creation, on every way out, before main prints "done".
int run(HWND window) {
  DXGI_SWAP_CHAIN_DESC scd = {};
  scd.BufferDesc.Width = kWidth;
  scd.BufferDesc.Height = kHeight;
  scd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  scd.SampleDesc.Count = 1;
  scd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  scd.BufferCount = 1;
  scd.OutputWindow = window;
  scd.Windowed = TRUE;
  scd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;

  ComPtr<IDXGISwapChain> swapChain;
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  D3D_FEATURE_LEVEL level = {};
  HRESULT hr =
      D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                    D3D11_SDK_VERSION, &scd, &swapChain, &device, &level, &context);
  if (failed(hr, "D3D11CreateDeviceAndSwapChain")) return 1;
  std::printf("created device and swap chain (feature level 0x%04X)\n",
              static_cast<unsigned>(level));

  // One triangle's positions; immutable, so it needs its data up front.
  const float vertices[] = {0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, -0.5f, 0.0f};
  D3D11_BUFFER_DESC bd = {};
  bd.ByteWidth = sizeof(vertices);
  bd.Usage = D3D11_USAGE_IMMUTABLE;
  bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  D3D11_SUBRESOURCE_DATA vertexData = {vertices, 0, 0};
  ComPtr<ID3D11Buffer> vertexBuffer;
  hr = device->CreateBuffer(&bd, &vertexData, &vertexBuffer);
  if (failed(hr, "CreateBuffer")) return 1;
  std::printf("created vertex buffer\n");

  // A checkerboard, so the initial data is not all one value.
  std::vector<uint32_t> texels(kTextureSize * kTextureSize);
  for (UINT y = 0; y < kTextureSize; ++y)
    for (UINT x = 0; x < kTextureSize; ++x)
      texels[y * kTextureSize + x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
  D3D11_TEXTURE2D_DESC td = {};
  td.Width = kTextureSize;
  td.Height = kTextureSize;
  td.MipLevels = 1;
  td.ArraySize = 1;
  td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  td.SampleDesc.Count = 1;
  td.Usage = D3D11_USAGE_DEFAULT;
  td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  D3D11_SUBRESOURCE_DATA texelData = {texels.data(), kTextureSize * 4, 0};
  ComPtr<ID3D11Texture2D> texture;
  hr = device->CreateTexture2D(&td, &texelData, &texture);
  if (failed(hr, "CreateTexture2D")) return 1;
  std::printf("created 64x64 texture\n");

  // An explicit description rather than a null one, so the view's fields
  // pass through whatever sits between us and the platform.
  D3D11_SHADER_RESOURCE_VIEW_DESC srvd = {};
  srvd.Format = td.Format;
  srvd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srvd.Texture2D.MostDetailedMip = 0;
  srvd.Texture2D.MipLevels = 1;
  ComPtr<ID3D11ShaderResourceView> textureView;
  hr = device->CreateShaderResourceView(texture.Get(), &srvd, &textureView);
  if (failed(hr, "CreateShaderResourceView")) return 1;
  std::printf("created shader resource view\n");

  ComPtr<ID3D11Texture2D> backBuffer;
  hr = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                            reinterpret_cast<void**>(backBuffer.GetAddressOf()));
  if (failed(hr, "IDXGISwapChain::GetBuffer")) return 1;
  ComPtr<ID3D11RenderTargetView> renderTarget;
  hr = device->CreateRenderTargetView(backBuffer.Get(), nullptr, &renderTarget);
  if (failed(hr, "CreateRenderTargetView")) return 1;
  std::printf("created render target view\n");

  // The state a real draw would use; without shaders the draw outputs nothing.
  const UINT stride = 3 * sizeof(float);
  const UINT offset = 0;
  context->IASetVertexBuffers(0, 1, vertexBuffer.GetAddressOf(), &stride, &offset);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->PSSetShaderResources(0, 1, textureView.GetAddressOf());
  const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);

  for (int frame = 1; frame <= kFrames; ++frame) {
    pumpMessages();
    // DISCARD leaves the back buffer undefined after Present: bind and
    // clear it again every frame.
    context->OMSetRenderTargets(1, renderTarget.GetAddressOf(), nullptr);
    const float colour[4] = {0.1f, 0.2f, 0.4f * frame, 1.0f};
    context->ClearRenderTargetView(renderTarget.Get(), colour);
    context->Draw(3, 0);
    hr = swapChain->Present(0, 0);
    if (failed(hr, "IDXGISwapChain::Present")) return 1;
    std::printf("frame %d presented\n", frame);
  }

  // A second device, as hosts that probe capabilities create: it must be
  // independent of the first.
  ComPtr<ID3D11Device> secondDevice;
  D3D_FEATURE_LEVEL secondLevel = {};
  hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                         D3D11_SDK_VERSION, &secondDevice, &secondLevel, nullptr);
  if (failed(hr, "D3D11CreateDevice")) return 1;
  std::printf("created second device (feature level 0x%04X)\n", static_cast<unsigned>(secondLevel));
  secondDevice.Reset();
  std::printf("released second device\n");

  // Unbind before the ComPtrs go, so no release waits on the context.
  context->ClearState();
  context->Flush();
  return 0;
}

}  // namespace

int main() { return sample::main("d3d11_sample", run); }
