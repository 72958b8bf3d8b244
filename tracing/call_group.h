// The groups a hooked method's row names it by, so that a selection of the
// calls to log can name a kind of call ("Draws") instead of every method.
// Portable: the settings inspector and zorva-log read the same rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorva {

enum class CallGroup : uint8_t {
  Lifecycle,     ///< the interception's own hooks (QueryInterface, Release): never left out
  Entries,       ///< the library's exports
  Creation,      ///< resources, views and swap chains made
  Contexts,      ///< contexts handed out or made
  Draws,         ///< draws and dispatches
  CommandLists,  ///< command lists finished and executed
  Presents,      ///< frames handed over
  Window,        ///< window-mode and size changes
  Scenes,        ///< scenes begun and ended (Direct3D 9)
  Resets,        ///< devices reset, and what their lost state reports (Direct3D 9)
  Markers,       ///< the game's own events and markers (D3DPERF_)
};

/// The group's name as a selection of calls spells it, indexed by CallGroup.
inline constexpr const char* kCallGroupNames[] = {
    "Lifecycle", "Entries", "Creation", "Contexts", "Draws",   "CommandLists",
    "Presents",  "Window",  "Scenes",   "Resets",   "Markers",
};
inline constexpr size_t kCallGroupCount = static_cast<size_t>(CallGroup::Markers) + 1;
static_assert(sizeof kCallGroupNames / sizeof *kCallGroupNames == kCallGroupCount);

/// One hooked method as plain data: its name as its line logs it
/// ("ID3D11DeviceContext::Draw"), its place in the published method table,
/// and its group.
struct HookedMethodName {
  const char* name;
  size_t index;
  CallGroup group;
};

/// A row of a list of hooked methods (X(INTERFACE, METHOD, INDEX, GROUP))
/// as a HookedMethodName.
#define ZORVA_METHOD_NAME(I, method, at, group) \
  ::zorva::HookedMethodName{#I "::" #method, at, ::zorva::CallGroup::group},

/// A row as the constant kMETHOD of its published index, for the hooks
/// that name their own entry.
#define ZORVA_METHOD_CONSTANT(I, method, at, group) inline constexpr size_t k##method = at;

}  // namespace zorva
