// d3d9_sample: a small Direct3D 9 host. It makes the calls a game of that
// generation makes first (the Direct3D object, the adapter's display mode, a
// device on a window, a vertex buffer and a texture, a few presented frames,
// a PIX event around each) so that an interposer placed beside it has
// something ordinary to forward.
#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "samples/common/sample.h"

namespace {

using sample::failed;
using sample::kHeight;
using sample::kWidth;

constexpr UINT kTextureSize = 64;
constexpr int kFrames = 3;

// Releases a COM object once, when the scope ends, on every way out.
template <typename T>
struct Owned {
  T* p = nullptr;
  ~Owned() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

int run(HWND window) {
  Owned<IDirect3D9> d3d{Direct3DCreate9(D3D_SDK_VERSION)};
  if (!d3d.p) {
    std::printf("Direct3DCreate9 failed\n");
    return 1;
  }
  D3DDISPLAYMODE mode = {};
  if (failed(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), "GetAdapterDisplayMode"))
    return 1;
  std::printf("adapter display mode %ux%u\n", mode.Width, mode.Height);

  D3DPRESENT_PARAMETERS params = {};
  params.Windowed = TRUE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  params.BackBufferWidth = kWidth;
  params.BackBufferHeight = kHeight;
  params.BackBufferFormat = D3DFMT_UNKNOWN;
  Owned<IDirect3DDevice9> device;
  HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device.p);
  if (failed(hr, "CreateDevice")) return 1;
  std::printf("created device\n");

  // One triangle's positions.
  const float vertices[] = {0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, -0.5f, 0.0f};
  Owned<IDirect3DVertexBuffer9> vertexBuffer;
  hr = device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                  &vertexBuffer.p, nullptr);
  if (failed(hr, "CreateVertexBuffer")) return 1;
  void* mapped = nullptr;
  if (failed(vertexBuffer->Lock(0, 0, &mapped, 0), "IDirect3DVertexBuffer9::Lock")) return 1;
  std::memcpy(mapped, vertices, sizeof vertices);
  vertexBuffer->Unlock();
  std::printf("created vertex buffer\n");

  // A checkerboard, so the texture's content is not all one value.
  Owned<IDirect3DTexture9> texture;
  hr = device->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                             &texture.p, nullptr);
  if (failed(hr, "CreateTexture")) return 1;
  D3DLOCKED_RECT rect = {};
  if (failed(texture->LockRect(0, &rect, nullptr, 0), "IDirect3DTexture9::LockRect")) return 1;
  for (UINT y = 0; y < kTextureSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(rect.pBits) + y * rect.Pitch);
    for (UINT x = 0; x < kTextureSize; ++x)
      row[x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  texture->UnlockRect(0);
  std::printf("created 64x64 texture\n");

  device->SetStreamSource(0, vertexBuffer.p, 0, 3 * sizeof(float));
  device->SetFVF(D3DFVF_XYZ);
  device->SetTexture(0, texture.p);
  for (int frame = 1; frame <= kFrames; ++frame) {
    D3DPERF_BeginEvent(D3DCOLOR_XRGB(255, 0, 0), L"frame");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(25, 50, 40 * frame), 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
      device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
      device->EndScene();
    }
    D3DPERF_EndEvent();
    if (failed(device->Present(nullptr, nullptr, nullptr, nullptr), "Present")) return 1;
    std::printf("frame %d presented\n", frame);
  }
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0, 0);
  return 0;
}

}  // namespace

int main() { return sample::main("d3d9_sample", run); }
