// Every method of an interface that Trevan11's tracing hooks, one row each:
//
//   X(INTERFACE, METHOD, INDEX, GROUP)
//
// INTERFACE::METHOD is the method's name as its line logs it, INTERFACE the
// version of the interface that declares it; INDEX its place in the
// published method table, which the build checks against the platform
// header's, in every later version too; GROUP the kind of call a selection
// names it by (call_group.h). Its hook is the function HookMETHOD of the
// interface's file (a template of one function per forwarding table, or
// one function for the factory's table patched in place), whose type the
// build checks against the header's entry. Adding a hooked method is a row
// here and its hook function there.
//
// Plain tokens, nothing of the platform's headers: the settings inspector
// and zorva-log read the same rows.
#pragma once

// ID3D11Device up to ID3D11Device5 (device.cpp).
#define ZORVA_D3D11_DEVICE_METHODS(X)                     \
  X(ID3D11Device, CreateBuffer, 3, Creation)              \
  X(ID3D11Device, CreateTexture1D, 4, Creation)           \
  X(ID3D11Device, CreateTexture2D, 5, Creation)           \
  X(ID3D11Device, CreateTexture3D, 6, Creation)           \
  X(ID3D11Device, CreateShaderResourceView, 7, Creation)  \
  X(ID3D11Device, CreateUnorderedAccessView, 8, Creation) \
  X(ID3D11Device, CreateRenderTargetView, 9, Creation)    \
  X(ID3D11Device, CreateDepthStencilView, 10, Creation)   \
  X(ID3D11Device, CreateDeferredContext, 27, Contexts)    \
  X(ID3D11Device, GetImmediateContext, 40, Contexts)      \
  X(ID3D11Device1, GetImmediateContext1, 43, Contexts)    \
  X(ID3D11Device1, CreateDeferredContext1, 44, Contexts)  \
  X(ID3D11Device2, GetImmediateContext2, 50, Contexts)    \
  X(ID3D11Device2, CreateDeferredContext2, 51, Contexts)  \
  X(ID3D11Device3, GetImmediateContext3, 61, Contexts)    \
  X(ID3D11Device3, CreateDeferredContext3, 62, Contexts)

// ID3D11DeviceContext up to ID3D11DeviceContext4, immediate and deferred
// alike (context.cpp).
#define ZORVA_D3D11_CONTEXT_METHODS(X)                            \
  X(ID3D11DeviceContext, DrawIndexed, 12, Draws)                  \
  X(ID3D11DeviceContext, Draw, 13, Draws)                         \
  X(ID3D11DeviceContext, DrawIndexedInstanced, 20, Draws)         \
  X(ID3D11DeviceContext, DrawInstanced, 21, Draws)                \
  X(ID3D11DeviceContext, DrawAuto, 38, Draws)                     \
  X(ID3D11DeviceContext, DrawIndexedInstancedIndirect, 39, Draws) \
  X(ID3D11DeviceContext, DrawInstancedIndirect, 40, Draws)        \
  X(ID3D11DeviceContext, Dispatch, 41, Draws)                     \
  X(ID3D11DeviceContext, DispatchIndirect, 42, Draws)             \
  X(ID3D11DeviceContext, ExecuteCommandList, 58, CommandLists)    \
  X(ID3D11DeviceContext, FinishCommandList, 114, CommandLists)

// IDXGISwapChain up to IDXGISwapChain4 (swap_chain.cpp). SetFullscreenState
// and ResizeTarget write their lines in a timed log only.
#define ZORVA_DXGI_SWAP_CHAIN_METHODS(X)            \
  X(IDXGISwapChain, Present, 8, Presents)           \
  X(IDXGISwapChain, SetFullscreenState, 10, Window) \
  X(IDXGISwapChain, ResizeBuffers, 13, Window)      \
  X(IDXGISwapChain, ResizeTarget, 14, Window)       \
  X(IDXGISwapChain1, Present1, 22, Presents)

// IDXGIFactory up to IDXGIFactory7, hooked in its implementation's own
// table (factory.cpp).
#define ZORVA_DXGI_FACTORY_METHODS(X)                          \
  X(IDXGIFactory, CreateSwapChain, 10, Creation)               \
  X(IDXGIFactory2, CreateSwapChainForHwnd, 15, Creation)       \
  X(IDXGIFactory2, CreateSwapChainForCoreWindow, 16, Creation) \
  X(IDXGIFactory2, CreateSwapChainForComposition, 24, Creation)

// Every hooked method of the library.
#define ZORVA_D3D11_HOOKED_METHODS(X) \
  ZORVA_D3D11_DEVICE_METHODS(X)       \
  ZORVA_D3D11_CONTEXT_METHODS(X)      \
  ZORVA_DXGI_SWAP_CHAIN_METHODS(X)    \
  ZORVA_DXGI_FACTORY_METHODS(X)
