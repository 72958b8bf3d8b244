// IDXGIFactory in Logging mode: hooked in its implementation's own table,
// since the platform checks a factory's table pointer. Built with
// CINTERFACE, as every file of the tracing.
#pragma once

#include <d3d11.h>
#include <dxgi1_6.h>

#include "interception/patched_table.h"

namespace zorva::d3d11 {

/// The newest version the platform headers define: the copy of the table
/// as it was before the hooks went in is as long.
inline constexpr size_t kFactoryLength = ZORVA_TABLE_LENGTH(IDXGIFactory7Vtbl);

extern PatchedTable<kFactoryLength> g_factoryTable;

/// Factories keep their own table, which the platform may check: the
/// first one's implementation gets the hooks in its table (PatchInPlace),
/// and each intercepted factory is marked with private data of its own, so
/// that the hooks trace its calls and pass those of every other factory
/// of the implementation straight on. A factory is marked only when the
/// hooks are really in its table: one whose table could not be written runs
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

/// The interface's versions and its hooks, one row each
/// (hooked_methods.h).
const InterfaceLayout& FactoryLayout() noexcept;

}  // namespace zorva::d3d11
