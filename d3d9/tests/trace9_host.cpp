// A host for Trevan9's call tracing on the real runtime. It finds d3d9.dll
// (Trevan9) beside it, as a game does, and makes the calls of one scenario:
//
//   trace9_host SCENARIO
//
// It prints what the log must show, in the order of its own calls, as
// "log: LINE" (pointers as it sees them), what must not change with the
// tracing as "same: TEXT", a failed check as "FAILED: ...", and at the end
// "ok SCENARIO". It never prints a pointer with "%p", whose rendering in the
// log is one of the things checked.
#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "interposer/tests/host_support.h"

namespace {

using zorva::testing::Check;
using zorva::testing::Log;
using zorva::testing::Same;
using zorva::testing::TestWindow;

std::string Hex(const void* pointer) {
  return zorva::testing::PointerText(reinterpret_cast<uintptr_t>(pointer));
}

// The names the scenarios meet, as the log spells them.
std::string Result(HRESULT result) {
  const char* name = result == D3D_OK                  ? "D3D_OK"
                     : result == D3DERR_INVALIDCALL    ? "D3DERR_INVALIDCALL"
                     : result == D3DERR_DEVICELOST     ? "D3DERR_DEVICELOST"
                     : result == D3DERR_DEVICENOTRESET ? "D3DERR_DEVICENOTRESET"
                     : result == D3DERR_NOTAVAILABLE   ? "D3DERR_NOTAVAILABLE"
                                                       : "";
  char text[64];
  std::snprintf(text, sizeof text, " = 0x%08lX%s%s", static_cast<unsigned long>(result),
                *name ? " " : "", name);
  return text;
}
std::string Failure(HRESULT result) { return SUCCEEDED(result) ? "" : Result(result); }

HWND g_window = nullptr;

D3DPRESENT_PARAMETERS Windowed(UINT width, UINT height) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = g_window;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return p;
}
// The text of Windowed(width, height) as the log describes it.
std::string WindowedText(UINT width, UINT height) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Present{%ux%u, 1 buffers, X8R8G8B8 DISCARD, windowed, interval IMMEDIATE, depth "
                "D24S8, 0 samples, Flags=0x0}",
                width, height);
  return text;
}

IDirect3D9* Create() {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  Log("Direct3DCreate9(%d)", D3D_SDK_VERSION);
  Check(d3d != nullptr, "a Direct3D object");
  return d3d;
}

IDirect3DDevice9* CreateDevice(IDirect3D9* d3d, DWORD behavior, const char* behaviorText) {
  D3DPRESENT_PARAMETERS params = Windowed(64, 64);
  IDirect3DDevice9* device = nullptr;
  const HRESULT result =
      d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window, behavior, &params, &device);
  Log("IDirect3D9::CreateDevice(0, HAL, %s, %s, %s) -> %s%s", Hex(g_window).c_str(), behaviorText,
      WindowedText(64, 64).c_str(), Hex(device).c_str(), Failure(result).c_str());
  Same("CreateDevice %08lX", result);
  Check(device != nullptr, "a device");
  return device;
}

struct Vertex {
  float x, y, z, rhw;
  DWORD color;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
const Vertex kTriangle[3] = {
    {0, 0, 0, 1, 0xFFFF0000}, {32, 0, 0, 1, 0xFF00FF00}, {0, 32, 0, 1, 0xFF0000FF}};
const WORD kIndices[3] = {0, 1, 2};

// The creations of every kind, each released at once.
void Creations(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  Same("CreateTexture %08lX",
       device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  Log("IDirect3DDevice9::CreateTexture(Tex{64x32, 1 levels, A8R8G8B8 MANAGED Usage=0}) -> %s",
      Hex(texture).c_str());
  if (texture) texture->Release();
  IDirect3DTexture9* target = nullptr;
  Same("CreateTexture target %08lX",
       device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                             &target, nullptr));
  Log("IDirect3DDevice9::CreateTexture(Tex{16x16, 1 levels, X8R8G8B8 DEFAULT "
      "Usage=RENDERTARGET}) -> %s",
      Hex(target).c_str());
  if (target) target->Release();
  IDirect3DVolumeTexture9* volume = nullptr;
  Same("CreateVolumeTexture %08lX", device->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_A8R8G8B8,
                                                                D3DPOOL_MANAGED, &volume, nullptr));
  Log("IDirect3DDevice9::CreateVolumeTexture(Volume{8x8x4, 1 levels, A8R8G8B8 MANAGED Usage=0}) "
      "-> %s",
      Hex(volume).c_str());
  if (volume) volume->Release();
  IDirect3DCubeTexture9* cube = nullptr;
  Same("CreateCubeTexture %08lX",
       device->CreateCubeTexture(16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &cube, nullptr));
  Log("IDirect3DDevice9::CreateCubeTexture(Cube{16, 0 levels, DXT1 MANAGED Usage=0}) -> %s",
      Hex(cube).c_str());
  if (cube) cube->Release();
  IDirect3DVertexBuffer9* vb = nullptr;
  Same("CreateVertexBuffer %08lX",
       device->CreateVertexBuffer(sizeof kTriangle, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kFvf,
                                  D3DPOOL_DEFAULT, &vb, nullptr));
  Log("IDirect3DDevice9::CreateVertexBuffer(VB{%d bytes, FVF=0x44, DEFAULT "
      "Usage=WRITEONLY|DYNAMIC}) -> %s",
      static_cast<int>(sizeof kTriangle), Hex(vb).c_str());
  if (vb) vb->Release();
  IDirect3DIndexBuffer9* ib = nullptr;
  Same("CreateIndexBuffer %08lX",
       device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr));
  Log("IDirect3DDevice9::CreateIndexBuffer(IB{6 bytes, INDEX16 MANAGED Usage=0}) -> %s",
      Hex(ib).c_str());
  if (ib) ib->Release();
  IDirect3DSurface9* surface = nullptr;
  Same("CreateRenderTarget %08lX",
       device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface,
                                  nullptr));
  Log("IDirect3DDevice9::CreateRenderTarget(RT{32x32, A8R8G8B8, 0 samples 0 quality, lockable}) "
      "-> %s",
      Hex(surface).c_str());
  if (surface) surface->Release();
  surface = nullptr;
  Same("CreateDepthStencilSurface %08lX",
       device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         &surface, nullptr));
  Log("IDirect3DDevice9::CreateDepthStencilSurface(DS{32x32, D16, 0 samples 0 quality, kept}) -> "
      "%s",
      Hex(surface).c_str());
  if (surface) surface->Release();
  surface = nullptr;
  Same("CreateOffscreenPlainSurface %08lX",
       device->CreateOffscreenPlainSurface(16, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                           nullptr));
  Log("IDirect3DDevice9::CreateOffscreenPlainSurface(Surface{16x8, X8R8G8B8 SYSTEMMEM}) -> %s",
      Hex(surface).c_str());
  if (surface) surface->Release();
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  Same("CreateVertexDeclaration %08lX", device->CreateVertexDeclaration(elements, &declaration));
  Log("IDirect3DDevice9::CreateVertexDeclaration(2 elements) -> %s", Hex(declaration).c_str());
  if (declaration) declaration->Release();
  // vs_1_1: mov oPos, v0; ps_1_1: mov r0, v0.
  const DWORD vs[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                      0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
  const DWORD ps[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
  IDirect3DVertexShader9* vertexShader = nullptr;
  Same("CreateVertexShader %08lX", device->CreateVertexShader(vs, &vertexShader));
  Log("IDirect3DDevice9::CreateVertexShader(vs_1_1) -> %s", Hex(vertexShader).c_str());
  if (vertexShader) vertexShader->Release();
  IDirect3DPixelShader9* pixelShader = nullptr;
  Same("CreatePixelShader %08lX", device->CreatePixelShader(ps, &pixelShader));
  Log("IDirect3DDevice9::CreatePixelShader(ps_1_1) -> %s", Hex(pixelShader).c_str());
  if (pixelShader) pixelShader->Release();
  IDirect3DQuery9* query = nullptr;
  Same("CreateQuery %08lX", device->CreateQuery(D3DQUERYTYPE_EVENT, &query));
  Log("IDirect3DDevice9::CreateQuery(EVENT) -> %s", Hex(query).c_str());
  if (query) query->Release();
  // A support check: no out-pointer.
  Same("CreateQuery check %08lX", device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr));
  Log("IDirect3DDevice9::CreateQuery(OCCLUSION) -> %s", Hex(nullptr).c_str());
  IDirect3DStateBlock9* block = nullptr;
  Same("CreateStateBlock %08lX", device->CreateStateBlock(D3DSBT_ALL, &block));
  Log("IDirect3DDevice9::CreateStateBlock(ALL) -> %s", Hex(block).c_str());
  if (block) block->Release();
}

// One frame of every kind of draw, ended by the device's Present.
void Frame(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib) {
  Log("IDirect3DDevice9::BeginScene()");
  Same("BeginScene %08lX", device->BeginScene());
  Log("IDirect3DDevice9::Clear(0, 0x3, 0xFF204080, 1, 0)");
  Same("Clear %08lX",
       device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080, 1.0f, 0));
  Same("SetFVF %08lX", device->SetFVF(kFvf));
  Log("IDirect3DDevice9::DrawPrimitiveUP(TRIANGLELIST, 1, %d)", static_cast<int>(sizeof(Vertex)));
  Same("DrawPrimitiveUP %08lX",
       device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex)));
  Log("IDirect3DDevice9::DrawIndexedPrimitiveUP(TRIANGLESTRIP, 0, 3, 1, INDEX16, %d)",
      static_cast<int>(sizeof(Vertex)));
  Same("DrawIndexedPrimitiveUP %08lX",
       device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 3, 1, kIndices, D3DFMT_INDEX16,
                                      kTriangle, sizeof(Vertex)));
  Same("SetStreamSource %08lX", device->SetStreamSource(0, vb, 0, sizeof(Vertex)));
  Same("SetIndices %08lX", device->SetIndices(ib));
  Log("IDirect3DDevice9::DrawPrimitive(TRIANGLEFAN, 0, 1)");
  Same("DrawPrimitive %08lX", device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1));
  Log("IDirect3DDevice9::DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 3, 0, 1)");
  Same("DrawIndexedPrimitive %08lX",
       device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1));
  Same("SetStreamSource none %08lX", device->SetStreamSource(0, nullptr, 0, 0));
  Same("SetIndices none %08lX", device->SetIndices(nullptr));
  Log("IDirect3DDevice9::EndScene()");
  Same("EndScene %08lX", device->EndScene());
  const HRESULT presented = device->Present(nullptr, nullptr, nullptr, nullptr);
  Log("IDirect3DDevice9::Present(%s)%s", Hex(device).c_str(), Failure(presented).c_str());
  Same("Present %08lX", presented);
}

// The buffers a frame draws from.
struct Buffers {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  Buffers(IDirect3DDevice9* device) {
    device->CreateVertexBuffer(sizeof kTriangle, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr);
    Log("IDirect3DDevice9::CreateVertexBuffer(VB{%d bytes, FVF=0x44, MANAGED Usage=0}) -> %s",
        static_cast<int>(sizeof kTriangle), Hex(vb).c_str());
    void* data = nullptr;
    if (vb && SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
      std::memcpy(data, kTriangle, sizeof kTriangle);
      vb->Unlock();
    }
    device->CreateIndexBuffer(sizeof kIndices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    Log("IDirect3DDevice9::CreateIndexBuffer(IB{6 bytes, INDEX16 MANAGED Usage=0}) -> %s",
        Hex(ib).c_str());
    if (ib && SUCCEEDED(ib->Lock(0, 0, &data, 0))) {
      std::memcpy(data, kIndices, sizeof kIndices);
      ib->Unlock();
    }
    Check(vb && ib, "the frame's buffers");
  }
  ~Buffers() {
    if (vb) vb->Release();
    if (ib) ib->Release();
  }
};

// The implicit and an additional swap chain, each presenting.
void SwapChains(IDirect3DDevice9* device) {
  IDirect3DSwapChain9* implicit = nullptr;
  Same("GetSwapChain %08lX", device->GetSwapChain(0, &implicit));
  Log("IDirect3DDevice9::GetSwapChain(0) -> %s", Hex(implicit).c_str());
  if (implicit) {
    const HRESULT presented = implicit->Present(nullptr, nullptr, nullptr, nullptr, 0);
    Log("IDirect3DSwapChain9::Present(0x0)%s", Failure(presented).c_str());
    Same("implicit Present %08lX", presented);
    Same("implicit Release %lu", implicit->Release());
  }
  D3DPRESENT_PARAMETERS params = Windowed(32, 16);
  params.EnableAutoDepthStencil = FALSE;
  IDirect3DSwapChain9* additional = nullptr;
  Same("CreateAdditionalSwapChain %08lX", device->CreateAdditionalSwapChain(&params, &additional));
  Log("IDirect3DDevice9::CreateAdditionalSwapChain(Present{32x16, 1 buffers, X8R8G8B8 DISCARD, "
      "windowed, interval IMMEDIATE, depth none, 0 samples, Flags=0x0}) -> %s",
      Hex(additional).c_str());
  if (additional) {
    const HRESULT presented = additional->Present(nullptr, nullptr, nullptr, nullptr, 0);
    Log("IDirect3DSwapChain9::Present(0x0)%s", Failure(presented).c_str());
    Same("additional Present %08lX", presented);
    Same("additional Release %lu", additional->Release());
  }
}

// The markers a game sets, through the exports.
void Markers() {
  Log("D3DPERF_BeginEvent(0xFF00FF00, \"Shadows ??\")");
  Same("BeginEvent %d", D3DPERF_BeginEvent(0xFF00FF00, L"Shadows \"\n"));
  Log("D3DPERF_SetMarker(0x00000000, \"Caf\xC3\xA9\")");
  D3DPERF_SetMarker(0, L"Caf\u00E9");
  Log("D3DPERF_SetRegion(0x12345678, NULL)");
  D3DPERF_SetRegion(0x12345678, nullptr);
  Log("D3DPERF_EndEvent()");
  Same("EndEvent %d", D3DPERF_EndEvent());
}

// TestCooperativeLevel as a game polls it: the log has a line for each
// change of its answer only.
HRESULT g_lastState = D3D_OK;
void Poll(IDirect3DDevice9* device, int times) {
  for (int i = 0; i < times; ++i) {
    const HRESULT state = device->TestCooperativeLevel();
    if (state != g_lastState)
      Log("IDirect3DDevice9::TestCooperativeLevel()%s", Result(state).c_str());
    g_lastState = state;
    Same("TestCooperativeLevel %08lX", state);
  }
}

void ScenarioFrame() {
  IDirect3D9* d3d = Create();
  if (!d3d) return;
  IDirect3DDevice9* device =
      CreateDevice(d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "SOFTWARE_VERTEXPROCESSING");
  if (device) {
    Poll(device, 3);
    Creations(device);
    {
      const Buffers buffers(device);
      Frame(device, buffers.vb, buffers.ib);
      Frame(device, buffers.vb, buffers.ib);
    }
    SwapChains(device);
    Markers();
    Same("device Release %lu", device->Release());
  }
  Same("d3d Release %lu", d3d->Release());
}

// The device of a game made anew after the first one's final Release (a
// probe device, then the game's own): both are traced.
void ScenarioReuse() {
  for (int round = 0; round < 3; ++round) {
    IDirect3D9* d3d = Create();
    if (!d3d) return;
    IDirect3DDevice9* device =
        CreateDevice(d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                     "FPU_PRESERVE|SOFTWARE_VERTEXPROCESSING");
    if (device) {
      if (round > 0) {
        const Buffers buffers(device);
        Frame(device, buffers.vb, buffers.ib);
      }
      Same("device Release %lu", device->Release());
    }
    Same("d3d Release %lu", d3d->Release());
  }
}

// Reset with a resource of D3DPOOL_DEFAULT: kept, the Reset fails as it
// does without us and the device is not reset until one succeeds;
// released, it succeeds. No reference of ours is in the way.
void ScenarioReset() {
  IDirect3D9* d3d = Create();
  if (!d3d) return;
  IDirect3DDevice9* device =
      CreateDevice(d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "SOFTWARE_VERTEXPROCESSING");
  if (!device) {
    d3d->Release();
    return;
  }
  IDirect3DTexture9* kept = nullptr;
  Same("CreateTexture %08lX",
       device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                             &kept, nullptr));
  Log("IDirect3DDevice9::CreateTexture(Tex{16x16, 1 levels, A8R8G8B8 DEFAULT Usage=RENDERTARGET}) "
      "-> %s",
      Hex(kept).c_str());
  IDirect3DSwapChain9* implicit = nullptr;
  Same("GetSwapChain %08lX", device->GetSwapChain(0, &implicit));
  Log("IDirect3DDevice9::GetSwapChain(0) -> %s", Hex(implicit).c_str());
  // The game's own reference to the swap chain goes before the Reset, as
  // the platform asks.
  if (implicit) implicit->Release();

  D3DPRESENT_PARAMETERS params = Windowed(48, 32);
  HRESULT reset = device->Reset(&params);
  Log("IDirect3DDevice9::Reset(%s)%s", WindowedText(48, 32).c_str(), Failure(reset).c_str());
  Same("Reset kept %08lX", reset);
  Check(FAILED(reset), "a Reset with a kept default texture fails");
  Poll(device, 2);
  if (kept) Same("texture Release %lu", kept->Release());
  params = Windowed(48, 32);
  reset = device->Reset(&params);
  Log("IDirect3DDevice9::Reset(%s)%s", WindowedText(48, 32).c_str(), Failure(reset).c_str());
  Same("Reset released %08lX", reset);
  Check(SUCCEEDED(reset), "a Reset with the default texture released succeeds");
  Poll(device, 2);
  {
    const Buffers buffers(device);
    Frame(device, buffers.vb, buffers.ib);
  }
  Same("device Release %lu", device->Release());
  Same("d3d Release %lu", d3d->Release());
}

// A game's fullscreen device lost to another application and back: the
// loss and its end as the platform tells the device window (the message
// Windows sends when another application is activated; a window of our
// own process taking the focus sends none), the cooperative level as a
// line per change, the Reset once the default-pool resources are gone and
// frames after it. A runtime that keeps the device (no fullscreen device
// under this display, or DXVK without its emulation of the loss) says so
// as "skip: " and the scenario stops there, the same with the tracing.
void Skip(const char* why) {
  std::printf("skip: lost on %s: %s\n", zorva::testing::OnDxvk() ? "dxvk" : "wine", why);
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}

HWND GameWindow(UINT width, UINT height) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = GameWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "trace9 game";
  RegisterClassA(&windowClass);
  return CreateWindowA("trace9 game", "trace9 game", WS_POPUP | WS_VISIBLE, 0, 0,
                       static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                       windowClass.hInstance, nullptr);
}

void ScenarioLost() {
  IDirect3D9* d3d = Create();
  if (!d3d) return;
  D3DDISPLAYMODE mode{};
  Same("GetAdapterDisplayMode %08lX", d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode));
  if (mode.Format != D3DFMT_X8R8G8B8) {
    Skip("the desktop is not X8R8G8B8");
    d3d->Release();
    return;
  }
  HWND window = GameWindow(mode.Width, mode.Height);
  D3DPRESENT_PARAMETERS params = Windowed(mode.Width, mode.Height);
  params.Windowed = FALSE;
  params.hDeviceWindow = window;
  params.FullScreen_RefreshRateInHz = mode.RefreshRate;
  const D3DPRESENT_PARAMETERS fullscreen = params;
  char text[200];
  std::snprintf(text, sizeof text,
                "Present{%ux%u, 1 buffers, X8R8G8B8 DISCARD, fullscreen %u Hz, interval IMMEDIATE, "
                "depth D24S8, 0 samples, Flags=0x0}",
                mode.Width, mode.Height, mode.RefreshRate);
  const std::string fullscreenText = text;
  IDirect3DDevice9* device = nullptr;
  const HRESULT created = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
  Log("IDirect3D9::CreateDevice(0, HAL, %s, SOFTWARE_VERTEXPROCESSING, %s) -> %s%s",
      Hex(window).c_str(), fullscreenText.c_str(), Hex(device).c_str(), Failure(created).c_str());
  Same("CreateDevice %08lX", created);
  if (!device) {
    Skip("no fullscreen device");
    DestroyWindow(window);
    d3d->Release();
    return;
  }
  // What a Reset needs released: a render target and a dynamic buffer of
  // the default pool, and the game's reference to its swap chain.
  IDirect3DTexture9* target = nullptr;
  Same("CreateTexture %08lX",
       device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                             &target, nullptr));
  Log("IDirect3DDevice9::CreateTexture(Tex{16x16, 1 levels, A8R8G8B8 DEFAULT Usage=RENDERTARGET}) "
      "-> %s",
      Hex(target).c_str());
  IDirect3DVertexBuffer9* dynamic = nullptr;
  Same("CreateVertexBuffer %08lX",
       device->CreateVertexBuffer(sizeof kTriangle, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kFvf,
                                  D3DPOOL_DEFAULT, &dynamic, nullptr));
  Log("IDirect3DDevice9::CreateVertexBuffer(VB{%d bytes, FVF=0x44, DEFAULT "
      "Usage=WRITEONLY|DYNAMIC}) -> %s",
      static_cast<int>(sizeof kTriangle), Hex(dynamic).c_str());
  IDirect3DSwapChain9* implicit = nullptr;
  Same("GetSwapChain %08lX", device->GetSwapChain(0, &implicit));
  Log("IDirect3DDevice9::GetSwapChain(0) -> %s", Hex(implicit).c_str());
  if (implicit) Same("implicit Release %lu", implicit->Release());
  {
    const Buffers buffers(device);
    Frame(device, buffers.vb, buffers.ib);
  }
  Poll(device, 2);

  // Another application activated.
  SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
  Poll(device, 3);
  const bool lost = g_lastState == D3DERR_DEVICELOST;
  if (lost) {
    const HRESULT presented = device->Present(nullptr, nullptr, nullptr, nullptr);
    Log("IDirect3DDevice9::Present(%s)%s", Hex(device).c_str(), Failure(presented).c_str());
    Same("Present lost %08lX", presented);
  }
  // The game activated again.
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  Poll(device, 3);
  if (!lost) {
    Skip("a fullscreen device stays D3D_OK when its application is deactivated");
  } else {
    Check(g_lastState == D3DERR_DEVICENOTRESET, "the device awaits its Reset once activated");
    if (target) Same("texture Release %lu", target->Release());
    if (dynamic) Same("vertex buffer Release %lu", dynamic->Release());
    target = nullptr;
    dynamic = nullptr;
    params = fullscreen;
    const HRESULT reset = device->Reset(&params);
    Log("IDirect3DDevice9::Reset(%s)%s", fullscreenText.c_str(), Failure(reset).c_str());
    Same("Reset %08lX", reset);
    Check(SUCCEEDED(reset), "the Reset after the loss succeeds");
    Poll(device, 2);
    Check(g_lastState == D3D_OK, "the device is back");
    Same("CreateTexture again %08lX",
         device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                               &target, nullptr));
    Log("IDirect3DDevice9::CreateTexture(Tex{16x16, 1 levels, A8R8G8B8 DEFAULT "
        "Usage=RENDERTARGET}) -> %s",
        Hex(target).c_str());
    const Buffers buffers(device);
    Frame(device, buffers.vb, buffers.ib);
    Frame(device, buffers.vb, buffers.ib);
  }
  if (target) Same("texture Release %lu", target->Release());
  if (dynamic) Same("vertex buffer Release %lu", dynamic->Release());
  Same("device Release %lu", device->Release());
  Same("d3d Release %lu", d3d->Release());
  DestroyWindow(window);
}

// Direct3DCreate9Ex, its device, PresentEx, ResetEx and CheckDeviceState.
void ScenarioEx() {
  IDirect3D9Ex* d3d = nullptr;
  const HRESULT created = Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d);
  Log("Direct3DCreate9Ex(%d)%s", D3D_SDK_VERSION, Failure(created).c_str());
  Same("Direct3DCreate9Ex %08lX", created);
  if (!d3d) return;
  D3DPRESENT_PARAMETERS params = Windowed(64, 64);
  IDirect3DDevice9Ex* device = nullptr;
  const HRESULT result = d3d->CreateDeviceEx(
      D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window,
      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, nullptr, &device);
  Log("IDirect3D9Ex::CreateDeviceEx(0, HAL, %s, MULTITHREADED|HARDWARE_VERTEXPROCESSING, %s, "
      "NULL) -> %s%s",
      Hex(g_window).c_str(), WindowedText(64, 64).c_str(), Hex(device).c_str(),
      Failure(result).c_str());
  Same("CreateDeviceEx %08lX", result);
  if (device) {
    HRESULT state = device->CheckDeviceState(g_window);
    if (state != D3D_OK)
      Log("IDirect3DDevice9Ex::CheckDeviceState(%s)%s", Hex(g_window).c_str(),
          Result(state).c_str());
    Same("CheckDeviceState %08lX", state);
    Log("IDirect3DDevice9::BeginScene()");
    Same("BeginScene %08lX", device->BeginScene());
    Log("IDirect3DDevice9::EndScene()");
    Same("EndScene %08lX", device->EndScene());
    HRESULT presented = device->PresentEx(nullptr, nullptr, nullptr, nullptr, 0);
    Log("IDirect3DDevice9Ex::PresentEx(%s, 0x0)%s", Hex(device).c_str(),
        Failure(presented).c_str());
    Same("PresentEx %08lX", presented);
    params = Windowed(32, 32);
    const HRESULT reset = device->ResetEx(&params, nullptr);
    Log("IDirect3DDevice9Ex::ResetEx(%s, NULL)%s", WindowedText(32, 32).c_str(),
        Failure(reset).c_str());
    Same("ResetEx %08lX", reset);
    // The plain Present of an Ex device is one frame too.
    presented = device->Present(nullptr, nullptr, nullptr, nullptr);
    Log("IDirect3DDevice9::Present(%s)%s", Hex(device).c_str(), Failure(presented).c_str());
    Same("Present %08lX", presented);
    Same("device Release %lu", device->Release());
  }
  Same("d3d Release %lu", d3d->Release());
}

// A multithreaded device drawn on from two threads at once: every line, in
// any order (the script sorts them).
constexpr int kDrawsPerThread = 200;
IDirect3DDevice9* g_shared = nullptr;
DWORD WINAPI DrawMany(void* start) {
  const UINT first = static_cast<UINT>(reinterpret_cast<uintptr_t>(start));
  for (int i = 0; i < kDrawsPerThread; ++i) {
    g_shared->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
    g_shared->DrawPrimitive(D3DPT_POINTLIST, first, 1);
  }
  return 0;
}

void ScenarioThreads() {
  IDirect3D9* d3d = Create();
  if (!d3d) return;
  g_shared = CreateDevice(d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                          "MULTITHREADED|SOFTWARE_VERTEXPROCESSING");
  if (g_shared) {
    g_shared->SetFVF(kFvf);
    const Buffers buffers(g_shared);
    g_shared->SetStreamSource(0, buffers.vb, 0, sizeof(Vertex));
    Log("IDirect3DDevice9::BeginScene()");
    g_shared->BeginScene();
    HANDLE threads[2];
    for (uintptr_t t = 0; t < 2; ++t) {
      threads[t] = CreateThread(nullptr, 0, DrawMany, reinterpret_cast<void*>(t), 0, nullptr);
      for (int i = 0; i < kDrawsPerThread; ++i) {
        Log("IDirect3DDevice9::DrawPrimitiveUP(TRIANGLELIST, 1, %d)",
            static_cast<int>(sizeof(Vertex)));
        Log("IDirect3DDevice9::DrawPrimitive(POINTLIST, %d, 1)", static_cast<int>(t));
      }
    }
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    Log("IDirect3DDevice9::EndScene()");
    g_shared->EndScene();
    g_shared->SetStreamSource(0, nullptr, 0, 0);
    const HRESULT presented = g_shared->Present(nullptr, nullptr, nullptr, nullptr);
    Log("IDirect3DDevice9::Present(%s)%s", Hex(g_shared).c_str(), Failure(presented).c_str());
    Same("Present %08lX", presented);
  }
  if (g_shared) Same("device Release %lu", g_shared->Release());
  Same("d3d Release %lu", d3d->Release());
}

}  // namespace

// Whether code is Trevan9's: in the d3d9.dll beside the host, and not the
// per-table forwarding code, which lives outside it.
bool Ours(const void* address) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* slash = length > 0 && length < MAX_PATH ? std::strrchr(path, '\\') : nullptr;
  if (!slash) return false;
  std::strcpy(slash + 1, "d3d9.dll");
  HMODULE owner = nullptr;
  const HMODULE ours = GetModuleHandleA(path);
  return ours &&
         GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<const char*>(address), &owner) &&
         owner == ours;
}
void* Entry(const void* object, size_t index) {
  return (*static_cast<void* const* const*>(object))[index];
}

// A selection of calls (presents and DrawPrimitiveUP, which the script
// gives): only those write lines; a method left out is not hooked at all,
// its entry the forwarding code and not ours; what hands on an object
// stays hooked, so that the swap chains' presents are traced.
void ScenarioSelected() {
  IDirect3D9* d3d = Create();
  if (!d3d) return;
  Check(Ours(Entry(d3d, 16)), "CreateDevice hands on the device: hooked");
  IDirect3DDevice9* device =
      CreateDevice(d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "SOFTWARE_VERTEXPROCESSING");
  if (device) {
    Check(Ours(Entry(device, 2)), "the device intercepted (its Release ours)");
    Check(Ours(Entry(device, 17)), "Present selected: hooked");
    Check(Ours(Entry(device, 83)), "DrawPrimitiveUP selected: hooked");
    Check(Ours(Entry(device, 14)), "GetSwapChain hands on a swap chain: hooked");
    Check(!Ours(Entry(device, 81)), "DrawPrimitive left out: not hooked");
    Check(!Ours(Entry(device, 23)), "CreateTexture left out: not hooked");
    Check(!Ours(Entry(device, 41)), "BeginScene left out: not hooked");
    Check(!Ours(Entry(device, 3)), "TestCooperativeLevel left out: not hooked");
    Poll(device, 2);
    {
      const Buffers buffers(device);
      Frame(device, buffers.vb, buffers.ib);
    }
    IDirect3DSwapChain9* implicit = nullptr;
    device->GetSwapChain(0, &implicit);
    if (implicit) {
      Check(Ours(Entry(implicit, 3)), "the swap chain's Present: hooked");
      implicit->Release();
    }
    SwapChains(device);
    Same("device Release %lu", device->Release());
  }
  Same("d3d Release %lu", d3d->Release());
}

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  std::printf("pid %lu\n", GetCurrentProcessId());
  g_window = TestWindow();
  if (scenario == "frame") {
    ScenarioFrame();
  } else if (scenario == "reuse") {
    ScenarioReuse();
  } else if (scenario == "reset") {
    ScenarioReset();
  } else if (scenario == "ex") {
    ScenarioEx();
  } else if (scenario == "lost") {
    ScenarioLost();
  } else if (scenario == "threads") {
    ScenarioThreads();
  } else if (scenario == "selected") {
    ScenarioSelected();
  } else {
    std::printf("FAILED: no scenario \"%s\"\n", scenario.c_str());
    return 2;
  }
  DestroyWindow(g_window);
  if (zorva::testing::g_failures) return 1;
  std::printf("ok %s\n", scenario.c_str());
  return 0;
}
