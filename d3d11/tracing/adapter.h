// The adapter behind a device, as the game itself would reach it: the
// device's IDXGIDevice, then that one's adapter. Built with CINTERFACE, as
// every file of the tracing.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

namespace zorva::d3d11 {

/// Calls `use(adapter)` with the adapter behind a non-null device, when
/// both steps succeed; nothing otherwise. The references the steps answer
/// are given back after the call, in the reverse order, so that the
/// host's counts stay as they were.
template <typename Use>
void WithAdapterOf(ID3D11Device* device, Use use) {
  IDXGIDevice* dxgiDevice = nullptr;
  if (FAILED(device->lpVtbl->QueryInterface(device, IID_IDXGIDevice,
                                            reinterpret_cast<void**>(&dxgiDevice))) ||
      !dxgiDevice) {
    return;
  }
  IDXGIAdapter* adapter = nullptr;
  if (SUCCEEDED(dxgiDevice->lpVtbl->GetAdapter(dxgiDevice, &adapter)) && adapter) {
    use(adapter);
    adapter->lpVtbl->Release(adapter);
  }
  dxgiDevice->lpVtbl->Release(dxgiDevice);
}

}  // namespace zorva::d3d11
