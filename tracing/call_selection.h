// Which calls the tracing writes lines for, as "Cloud/Log/Calls" selects
// them: a list of "All", group names (call_group.h) and single calls by
// their logged name ("IDirect3DDevice9::DrawIndexedPrimitive",
// "Direct3DCreate9"), each matched in any letter case, as the mode's name
// is. Portable: the libraries ask it where they prepare their tracing, the
// settings inspector to report names that match nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tracing/call_group.h"

namespace zorva {

/// A selection as the libraries ask it. Holds a pointer to the settings'
/// list, which outlives it (the libraries' record lives as long as they).
struct CallSelection {
  /// Whether the key was given: without it, no call is selected and each
  /// library writes the lines it always has.
  bool present = false;
  bool all = false;
  /// Bit i: the group CallGroup(i) is named.
  unsigned groups = 0;
  /// The names as written, for single calls.
  const std::vector<std::string>* names = nullptr;
};

/// The selection of the settings' "Cloud/Log/Calls" (Settings::logCalls).
CallSelection SelectCalls(const std::optional<std::vector<std::string>>& calls) noexcept;

/// Whether the call `name` (its logged name) of `group` writes its line.
/// The interception's own hooks (Lifecycle) are always selected when
/// anything is: they are not calls of the game's.
bool Selected(const CallSelection& selection, const char* name, CallGroup group) noexcept;

/// One call either library can trace: a hooked method's row or an entry.
struct KnownCall {
  const char* name;
  CallGroup group;
};

/// Every call of both libraries: the rows of their hooked-method lists
/// (d3d11/tracing/hooked_methods.h, d3d9/tracing/hooked_methods.h) and
/// their entries (each library's entries.h).
const KnownCall* KnownCalls(size_t& count) noexcept;

/// The group an entry of Trevan9 is selected by: Markers for the D3DPERF_
/// calls that mark, Entries for the others.
CallGroup D3D9EntryGroup(const char* name) noexcept;

/// The names of `calls` that are neither "All", nor a group, nor a call
/// of either library, in their order, each once. May throw std::bad_alloc.
std::vector<std::string> UnmatchedCalls(const std::vector<std::string>& calls);

}  // namespace zorva
