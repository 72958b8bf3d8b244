// Every method of an interface that Trevan9's tracing hooks, one row each:
//
//   X(INTERFACE, METHOD, INDEX, GROUP)
//
// as d3d11/tracing/hooked_methods.h has them for Trevan11: INTERFACE::METHOD
// the name the line logs, INTERFACE the version that declares it, INDEX its
// place in the published method table (checked against the header's, in
// the newest version too), GROUP the kind of call a selection names it by
// (call_group.h). The hook is HookMETHOD of the interface's file, of the
// type the build checks against the header's entry.
//
// Plain tokens, nothing of the platform's headers: the settings inspector
// and zorva-log read the same rows.
#pragma once

// IDirect3D9 and IDirect3D9Ex (direct3d.cpp).
#define ZORVA_D3D9_DIRECT3D_METHODS(X)      \
  X(IDirect3D9, CreateDevice, 16, Creation) \
  X(IDirect3D9Ex, CreateDeviceEx, 20, Creation)

// IDirect3DDevice9 and IDirect3DDevice9Ex (device.cpp).
#define ZORVA_D3D9_DEVICE_METHODS(X)                                  \
  X(IDirect3DDevice9, TestCooperativeLevel, 3, Resets)                \
  X(IDirect3DDevice9, CreateAdditionalSwapChain, 13, Creation)        \
  X(IDirect3DDevice9, GetSwapChain, 14, Creation)                     \
  X(IDirect3DDevice9, Reset, 16, Resets)                              \
  X(IDirect3DDevice9, Present, 17, Presents)                          \
  X(IDirect3DDevice9, CreateTexture, 23, Creation)                    \
  X(IDirect3DDevice9, CreateVolumeTexture, 24, Creation)              \
  X(IDirect3DDevice9, CreateCubeTexture, 25, Creation)                \
  X(IDirect3DDevice9, CreateVertexBuffer, 26, Creation)               \
  X(IDirect3DDevice9, CreateIndexBuffer, 27, Creation)                \
  X(IDirect3DDevice9, CreateRenderTarget, 28, Creation)               \
  X(IDirect3DDevice9, CreateDepthStencilSurface, 29, Creation)        \
  X(IDirect3DDevice9, CreateOffscreenPlainSurface, 36, Creation)      \
  X(IDirect3DDevice9, BeginScene, 41, Scenes)                         \
  X(IDirect3DDevice9, EndScene, 42, Scenes)                           \
  X(IDirect3DDevice9, Clear, 43, Draws)                               \
  X(IDirect3DDevice9, CreateStateBlock, 59, Creation)                 \
  X(IDirect3DDevice9, DrawPrimitive, 81, Draws)                       \
  X(IDirect3DDevice9, DrawIndexedPrimitive, 82, Draws)                \
  X(IDirect3DDevice9, DrawPrimitiveUP, 83, Draws)                     \
  X(IDirect3DDevice9, DrawIndexedPrimitiveUP, 84, Draws)              \
  X(IDirect3DDevice9, CreateVertexDeclaration, 86, Creation)          \
  X(IDirect3DDevice9, CreateVertexShader, 91, Creation)               \
  X(IDirect3DDevice9, CreatePixelShader, 106, Creation)               \
  X(IDirect3DDevice9, DrawRectPatch, 115, Draws)                      \
  X(IDirect3DDevice9, DrawTriPatch, 116, Draws)                       \
  X(IDirect3DDevice9, CreateQuery, 118, Creation)                     \
  X(IDirect3DDevice9Ex, PresentEx, 121, Presents)                     \
  X(IDirect3DDevice9Ex, CheckDeviceState, 128, Resets)                \
  X(IDirect3DDevice9Ex, CreateRenderTargetEx, 129, Creation)          \
  X(IDirect3DDevice9Ex, CreateOffscreenPlainSurfaceEx, 130, Creation) \
  X(IDirect3DDevice9Ex, CreateDepthStencilSurfaceEx, 131, Creation)   \
  X(IDirect3DDevice9Ex, ResetEx, 132, Resets)

// IDirect3DSwapChain9 and IDirect3DSwapChain9Ex (swap_chain.cpp).
#define ZORVA_D3D9_SWAP_CHAIN_METHODS(X) X(IDirect3DSwapChain9, Present, 3, Presents)

// Every hooked method of the library.
#define ZORVA_D3D9_HOOKED_METHODS(X) \
  ZORVA_D3D9_DIRECT3D_METHODS(X)     \
  ZORVA_D3D9_DEVICE_METHODS(X)       \
  ZORVA_D3D9_SWAP_CHAIN_METHODS(X)

// The entries a selection names as Markers: the D3DPERF_ calls with which
// a game marks its own events and regions. Every other entry of Trevan9
// (entries.h) is of Entries.
#define ZORVA_D3D9_MARKER_ENTRIES(X) \
  X(D3DPERF_BeginEvent)              \
  X(D3DPERF_EndEvent)                \
  X(D3DPERF_SetMarker)               \
  X(D3DPERF_SetRegion)
