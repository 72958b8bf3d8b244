// The four intercepted interfaces of Logging mode and their process-wide
// interception state. Built with CINTERFACE, as every file of the tracing.
#pragma once

#include <d3d11_4.h>
#include <dxgi1_6.h>

#include "d3d11/tracing/forwarding_table.h"
#include "d3d11/tracing/patched_table.h"

namespace zorva::d3d11 {

// The newest version of each interface that the platform headers define:
// the headers define every version published, so an object's methods of
// the interface end there at the latest. The factory's copy (of its table
// as it was before the hook went in) is as long; an object's own table is
// copied only as far as the versions it answers.
inline constexpr size_t kFactoryLength = ZORVA_TABLE_LENGTH(IDXGIFactory7Vtbl);
inline constexpr size_t kSwapChainLength = ZORVA_TABLE_LENGTH(IDXGISwapChain4Vtbl);
inline constexpr size_t kDeviceLength = ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl);
inline constexpr size_t kContextLength = ZORVA_TABLE_LENGTH(ID3D11DeviceContext4Vtbl);

extern PatchedTable<kFactoryLength> g_factoryTable;
extern InterceptedInterface g_swapChains;
extern InterceptedInterface g_devices;
extern InterceptedInterface g_contexts;

/// Each leads one non-null object to the forwarding table of its own
/// table, with its interface's hooks (Intercept): no reference count
/// changes, nothing is logged.
void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept;
void InterceptDevice(ID3D11Device* device) noexcept;
void InterceptContext(ID3D11DeviceContext* context) noexcept;

/// Factories keep their own table, which the platform may check: the
/// first one's implementation gets the hook in its table (PatchInPlace),
/// and each intercepted factory is marked with private data of its own, so
/// that the hook traces its calls and passes those of every other factory
/// of the implementation straight on. A factory is marked only when the
/// hook is really in its table: one whose table could not be written runs
/// untraced. No reference count changes, nothing is logged. A factory of
/// another implementation is left alone.
void InterceptFactory(IDXGIFactory* factory) noexcept;
/// Whether `factory` was intercepted (carries the mark).
bool IsInterceptedFactory(IDXGIFactory* factory) noexcept;

/// Finds the DXGI factory behind a non-null device (its IDXGIDevice, that
/// one's adapter, the adapter's parent) and intercepts it; stops at the
/// first step that fails. The references the steps take are given back
/// once the factory is intercepted, so the host's counts stay as they were.
void InterceptFactoryOf(ID3D11Device* device) noexcept;

}  // namespace zorva::d3d11
