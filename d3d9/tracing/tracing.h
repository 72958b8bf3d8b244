// Trevan9's tracing of calls ("Cloud/Log/Calls"): what it is given at
// set-up, which rows write their lines, and the interception of the
// objects a frame needs. Built with CINTERFACE, as every file of the
// tracing.
#pragma once

#include <d3d9.h>

#include <cstddef>

#include "d3d9/tracing/hooked_methods.h"
#include "interception/interface_layout.h"
#include "tracing/call_selection.h"

namespace zorva::d3d9 {

/// Every hooked method's row as a number, for the hooks to ask whether
/// theirs writes its line.
#define ZORVA_D3D9_ROW_ID(I, method, at, group) I##_##method,
enum class Row : size_t { ZORVA_D3D9_HOOKED_METHODS(ZORVA_D3D9_ROW_ID) Count };
#undef ZORVA_D3D9_ROW_ID

/// Whether a row's calls write their lines; set once at set-up, before any
/// object can be intercepted.
extern bool g_traced[static_cast<size_t>(Row::Count)];
inline bool Traced(Row row) { return g_traced[static_cast<size_t>(row)]; }

/// Whether a row is hooked where a table's entries are prepared
/// (InterfaceLayout::selected): a row whose calls write lines, and the
/// rows that hand on an object the tracing intercepts (the device
/// creations, the swap chains a device hands out), so that the calls
/// selected on that object are traced. Every other row's entry is the
/// table's plain forwarding code: a method left out costs what a method
/// never hooked does.
bool RowHooked(const Replacement& row) noexcept;

/// What the tracing needs of the library, given once at set-up.
struct TracingSetup {
  /// The system d3d9.dll's entries, in slot order (null for an empty
  /// slot), read at each call.
  void* const* systemTable;
  /// The selection of the settings; present.
  CallSelection selection;
};

/// Keeps `setup` and writes the entries of call tracing into `table`:
/// the creating entries' tracers always (what they return is
/// intercepted), the markers' tracers and the other entries' line
/// trampolines where the selection names them, the silent forwarders
/// elsewhere.
void SetUpTracing(const TracingSetup& setup, void** table) noexcept;

/// Leads one non-null object to the forwarding table of its own table,
/// with the hooks (Intercept): no reference count changes, nothing is
/// logged.
void InterceptDirect3D(IDirect3D9* d3d) noexcept;
void InterceptDevice(IDirect3DDevice9* device) noexcept;
void InterceptSwapChain(IDirect3DSwapChain9* swapChain) noexcept;

/// A mark of this thread while a traced call of ours runs: a platform
/// whose method calls another hooked method through the object's table
/// (DXVK's Present goes through its PresentEx, its CreateDevice through
/// CreateDeviceEx) reaches a hook again, which then writes no second line.
class OwnCall {
 public:
  OwnCall() noexcept;
  ~OwnCall();
  OwnCall(const OwnCall&) = delete;
  OwnCall& operator=(const OwnCall&) = delete;
  /// Whether a traced call of ours is running on this thread.
  static bool Running() noexcept;
};

}  // namespace zorva::d3d9
