// Trevan9 as data: its entry points and what sets it apart from Trevan11.
#pragma once

#include "d3d9/entries.h"
#include "d3d9/tracing/hooked_methods.h"
#include "interposer/library.h"

namespace zorva::d3d9 {

ZORVA_ENTRY_LIST(TREVAN9_ENTRIES, TREVAN9_ENTRY_COUNT);

namespace detail {
constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
}  // namespace detail

/// The group an entry of Trevan9 is selected by: Markers for the D3DPERF_
/// calls with which a game marks its own events and regions
/// (ZORVA_D3D9_MARKER_ENTRIES), Entries for the others.
constexpr CallGroup EntryGroup(const char* name) {
#define ZORVA_D3D9_MARKER_TEST(entry) \
  if (name && detail::SameText(name, #entry)) return CallGroup::Markers;
  ZORVA_D3D9_MARKER_ENTRIES(ZORVA_D3D9_MARKER_TEST)
#undef ZORVA_D3D9_MARKER_TEST
  return CallGroup::Entries;
}

/// Every call Trevan9 can trace, by the name its line logs: the hooked
/// methods' rows, then the entries (an ordinal-only one without a name).
#define ZORVA_D3D9_KNOWN_ROW(I, method, at, group) KnownCall{#I "::" #method, CallGroup::group},
inline constexpr KnownCall kKnownCalls[] = {ZORVA_D3D9_HOOKED_METHODS(ZORVA_D3D9_KNOWN_ROW)
                                                TREVAN9_ENTRIES(ZORVA_KNOWN_ENTRY)};
#undef ZORVA_D3D9_KNOWN_ROW

/// Local is System here; the cloud runtime library serves the seed's eleven
/// entries, and the others when it has their twins (entries.h).
inline constexpr LibraryDescription kTrevan9 = {
    "Trevan9",
    "d3d9.dll",
    "Cloud/Vessor/D3D9",
    &Settings::d3d9Path,
    "ZorvaD3D9_%05d.log",
    "Missing D3D9",
    "Missing D3D9 entry point",
    3,
    Backend::System,
    "logs its attach and detach",
    "every call",
    kEntries,
    TREVAN9_ENTRY_COUNT,
    kKnownCalls,
    sizeof kKnownCalls / sizeof kKnownCalls[0],
};

}  // namespace zorva::d3d9
