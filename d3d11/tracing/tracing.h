// The tracing of Logging mode as the library sets it up: what it is given,
// and the tracers it hands back for the library's table of Logging mode.
#pragma once

#include <cstdint>

namespace zorva::d3d11 {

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
};

/// Keeps `setup` and writes the five tracers into `tracingTable`, slot i
/// the tracer of entry i.
void SetUpTracing(const TracingSetup& setup, void** tracingTable) noexcept;

}  // namespace zorva::d3d11
