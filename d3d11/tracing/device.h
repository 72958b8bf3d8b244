// ID3D11Device in Logging mode. Built with CINTERFACE, as every file of
// the tracing.
#pragma once

#include <d3d11_4.h>

#include "interception/forwarding_table.h"

namespace zorva::d3d11 {

/// The newest version the platform headers define: an object's methods of
/// the interface end there at the latest.
inline constexpr size_t kDeviceLength = ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl);

extern InterceptedInterface g_devices;

/// Leads one non-null device to the forwarding table of its own table,
/// with the hooks (Intercept): no reference count changes, nothing is
/// logged.
void InterceptDevice(ID3D11Device* device) noexcept;

/// The interface's versions and its hooks, one row each
/// (hooked_methods.h).
const InterfaceLayout& DeviceLayout() noexcept;

}  // namespace zorva::d3d11
