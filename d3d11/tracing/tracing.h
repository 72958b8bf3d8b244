// The tracing of Logging mode as the library sets it up: what it is given,
// and the tracers it hands back for the library's table of Logging mode.
#pragma once

#include <cstdint>

#include "d3d11/tracing/hooked_methods.h"
#include "interception/interface_layout.h"
#include "tracing/call_selection.h"

namespace zorva::d3d11 {

/// Every hooked method of the library by its row (hooked_methods.h).
enum class HookedRow : uint16_t {
#define ZORVA_D3D11_ROW_ID(I, method, at, group) I##_##method,
  ZORVA_D3D11_HOOKED_METHODS(ZORVA_D3D11_ROW_ID)
#undef ZORVA_D3D11_ROW_ID
      Count
};

/// What the tracing needs of the library, given once at set-up.
struct TracingSetup {
  /// The system d3d11.dll's entries, in slot order (null for an empty
  /// slot), read at each call: the tracers call through it.
  void* const* systemTable;
  /// "Cloud/Log/Draws": "Counts": draws and dispatches are counted and
  /// written per frame (draw_counts.h).
  bool countDraws = false;
  /// "Cloud/Log/FullFrames": frames a trigger writes line by line.
  int32_t fullFrames = 0;
  /// "Cloud/Log/Calls": which calls write their lines; without it every
  /// call does, as always. A method that writes no line is not hooked at
  /// all (its entry is the table's forwarding code), unless its hook leads
  /// what it makes to the tracing (a device's contexts, a factory's swap
  /// chains), whose own calls the selection may name.
  CallSelection selection;
  /// "Cloud/Log/Keep": a kept log is asked for, whose whole-session
  /// counters the draws and dispatches feed (draw_counts.h).
  bool sessionCounters = false;
};

/// Whether a row writes its line, as the selection given at set-up says.
bool Writes(HookedRow row) noexcept;

/// Whether a row's hook goes into the tables (InterfaceLayout::selected):
/// a row that writes its line. For the device's layout, a contexts row too
/// (RowHookedOrContexts): its hook intercepts the contexts it hands out.
bool RowHooked(const Replacement& row) noexcept;
bool RowHookedOrContexts(const Replacement& row) noexcept;

/// Keeps `setup` and writes the five tracers into `tracingTable`, slot i
/// the tracer of entry i.
void SetUpTracing(const TracingSetup& setup, void** tracingTable) noexcept;

}  // namespace zorva::d3d11
