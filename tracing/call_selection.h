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

/// One call a library can trace: a hooked method's row or an entry (a
/// null name for an entry exported by ordinal alone).
struct KnownCall {
  const char* name;
  CallGroup group;
};

/// The names of `calls` that are neither "All", nor a group, nor one of
/// the `count` calls of `known` (a library's, kKnownCalls of its
/// known_calls.h, or both libraries'), in their order, each once. May throw
/// std::bad_alloc.
std::vector<std::string> UnmatchedCalls(const std::vector<std::string>& calls,
                                        const KnownCall* known, size_t count);

}  // namespace zorva
